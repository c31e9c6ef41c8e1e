/*
 * Builds the site's base URL and origin from the configured host, and recognizes site and blob
 * URLs by origin. It hands a few schemes to the system, splits and classes main-window paths, and
 * builds a script that moves a page within the app.
 */
#include "site/site_urls.hpp"

#include <array>
#include <cstdlib>
#include <vector>

#include "common/log.hpp"
#include "common/script_quote.hpp"
#include "config/identity.hpp"

namespace veyla::site {

Url site_base_url() {
  auto url = Url::parse("https://" + std::string(config::site_host()));
  if (!url) {
    log::line("", "the site host does not make a URL");
    // A host that cannot form a URL stops the program after logging why.
    std::abort();
  }
  return *url;
}

std::string site_origin() {
  std::string text = site_base_url().serialize();
  while (text.ends_with('/')) text.pop_back();
  return text;
}

bool is_site_url(const Url& url) {
  const Url base = site_base_url();
  return url.scheme() == base.scheme() && url.host() == base.host() &&
         url.port_or_default() == base.port_or_default();
}

bool is_site_blob_url(const Url& url) {
  if (url.scheme() != "blob") return false;
  // A blob URL's path is the URL of the document that made it.
  auto maker = Url::parse(url.path());
  return maker && is_site_url(*maker);
}

void open_external(shell::App& app, const Url& url) {
  static constexpr std::array<std::string_view, 4> kExternalSchemes{"tel", "http", "https",
                                                                    "mailto"};
  // Any other scheme is dropped silently, and the result of open_url is discarded.
  for (auto scheme : kExternalSchemes) {
    if (url.scheme() == scheme) {
      (void)app.open_url(url.serialize());
      return;
    }
  }
}

// Outer slashes are trimmed before the split, so "/app/x/" gives app and x, and "" or "/" gives
// one empty segment.
std::vector<std::string_view> path_segments(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  std::vector<std::string_view> segments;
  for (;;) {
    auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

namespace {

bool is_free_third_segment(std::string_view word) {
  static constexpr std::array<std::string_view, 7> kWords{
      "posts", "inbox", "videos", "guides", "results", "calendar", "video-tips"};
  for (auto free_word : kWords) {
    if (word == free_word) return true;
  }
  return false;
}

}  // namespace

bool is_free_main_page(std::string_view path) {
  auto segments = path_segments(path);
  if (segments.size() >= 2 && segments[0] == "staff" && segments[1] == "app") {
    // A leading staff before app is dropped, so "/staff/app/kes/posts" is checked as app, kes,
    // posts and passes.
    segments.erase(segments.begin());
  }
  switch (segments.size()) {
    case 1:
      return segments[0].empty() || segments[0] == "app" || segments[0] == "login" ||
             segments[0] == "staff";
    case 2:
      return segments[0] == "app";
    case 3:
      return segments[0] == "app" && is_free_third_segment(segments[2]);
    default:
      return false;
  }
}

std::string bundle_page_script(std::string_view origin, std::string_view path) {
  static constexpr std::string_view kScript =
      R"js((function(o,p){var m=location.origin===o&&location.pathname.match(/^(\/(?:staff\/)?app\/([A-Za-z0-9_-]+))(?:\/|$)/),r=['go','team','notify','join','request-access','logout'];var b=m&&r.indexOf(m[2])<0?m[1]:'/app/go';var h=p.indexOf('#');var path=h<0?p:p.slice(0,h),hash=h<0?'':p.slice(h);location.href=o+b+(path?'/'+path:'')+hash})()js";
  // The script's base is the current /app/<name> or /staff/app/<name> prefix on the site, unless
  // name is reserved; otherwise it is /app/go. For example, from /staff/app/kes/inbox with path
  // "videos#top", it goes to /staff/app/kes/videos#top.
  return std::string(kScript) + quote_for_script(origin) + "," + quote_for_script(path) + ")";
}

}  // namespace veyla::site
