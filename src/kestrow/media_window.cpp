/*
 * Builds the media window on the engine's "/veyla-media" page and supplies the three handlers that
 * window carries. `open_media_window` brings an existing window forward or builds one from
 * `media_window_spec`, whose navigation, new-window and download handlers are the guard functions
 * here. The navigation guard lets blobs, data, about, embeds, the engine's media page and
 * media-shaped site pages stay. Other site pages opened in the main frame are handed to a spawned
 * task that routes them to the main window, and a sign-in page also closes the media window. Every
 * other main-frame URL goes to the system. The site-page checks share `site_page_segments`, which
 * drops one leading "staff" segment.
 */
#include "kestrow/media_window.hpp"

#include <vector>

#include "common/log.hpp"
#include "config/media_host.hpp"
#include "kestrow/engine_pages.hpp"
#include "kestrow/engine_windows.hpp"
#include "site/embed_urls.hpp"
#include "site/site_urls.hpp"
#include "site/window_actions.hpp"

namespace veyla::kestrow {

namespace {

constexpr std::string_view kMediaLabel = "media";
constexpr std::string_view kMediaPath = "/veyla-media";

// A site page's segments, a leading "staff" dropped.
std::vector<std::string_view> site_page_segments(std::string_view path) {
  auto segments = site::path_segments(path);
  // Only the first "staff" is dropped, so "/staff/staff/files" still starts with "staff" and is
  // not a media page.
  if (segments.front() == "staff") segments.erase(segments.begin());
  return segments;
}

bool is_sign_in_page(std::string_view path) {
  const auto segments = site_page_segments(path);
  return !segments.empty() && segments.front() == "login";
}

bool is_media_host_download(const Url& url) {
  // The tests accept an explicit ":443" and refuse ":8443", so only a default port passes this
  // check.
  return url.scheme() == "https" && url.host() == config::kMediaHost && !url.port();
}

// `engine` is copied into the navigation handler, while `app` is captured by reference and must
// outlive the window.
shell::WindowSpec media_window_spec(shell::App& app, const EngineClient& engine, Url page) {
  return shell::WindowSpec{
      .label = std::string(kMediaLabel),
      .content = std::move(page),
      .title = "Media \u00b7 Veyla",
      .inner_size = {1180, 860},
      .min_inner_size = shell::LogicalSize{760, 520},
      .file_drop = false,  // the page takes dropped files itself
      .on_navigation =
          [&app, engine](const shell::Navigation& navigation) {
            return media_navigation_guard(app, engine, navigation);
          },
      .on_new_window = [&app](const Url& url) { media_new_window(app, url); },
      .on_download = media_download_guard,
  };
}

}  // namespace

bool is_media_site_page(std::string_view path) {
  const auto segments = site_page_segments(path);
  const auto count = segments.size();
  if (count == 0) return false;  // "/staff" alone
  // "/open/media" and "/open/media/4" pass; "/open/media/4/5" has four segments and fails.
  if ((count == 2 || count == 3) && segments[0] == "open" && segments[1] == "media") return true;
  if (segments[0] == "files") return true;
  // The third segment decides, so "/app/x/videos" passes and "/app/videos", with only two
  // segments, fails.
  return count >= 3 && segments[0] == "app" && (segments[2] == "videos" || segments[2] == "media");
}

void open_media_window(shell::App& app, const EngineClient& engine) {
  // An open media window is brought forward without a reload.
  if (auto open = app.window(std::string(kMediaLabel))) return bring_forward(*open);
  auto page = engine_page_url(engine, kMediaPath);
  // Failing to form the page URL is logged as its own line and builds nothing.
  if (!page) return log::line("", page.error());
  auto built = app.build_window(media_window_spec(app, engine, std::move(*page)));
  if (!built) log::line("", "Couldn't open Media: " + built.error());
}

bool media_navigation_guard(shell::App& app, const EngineClient& engine,
                            const shell::Navigation& navigation) {
  const Url& url = navigation.url;
  const auto& scheme = url.scheme();
  // URLs with these schemes are always kept, before any host is looked at.
  if (scheme == "blob" || scheme == "data" || scheme == "about") return true;
  if (site::is_embed_url(url)) return true;
  // Only http counts as the engine here, so https to the same address is handed to the system.
  const bool engine_page = scheme == "http" && is_engine_page(url, engine);
  const bool site_page = !engine_page && site::is_site_url(url);
  // The path must match exactly, so "/veyla-media/" falls through to the system.
  if (engine_page && url.path() == kMediaPath) return true;
  if (site_page && is_media_site_page(url.path())) return true;
  // A frame the window may not show stays empty; sending it elsewhere would repeat at each load.
  if (!navigation.main_frame) return false;
  if (site_page) {
    const bool force = is_sign_in_page(url.path());
    // The URL and the sign-in flag are copied into the task, which runs after this handler has
    // already refused the navigation.
    app.spawn([&app, url, force] { route_media_link(app, url, force); });
  } else {
    // Every other main-frame URL, including engine pages other than the media page, goes to the
    // system.
    site::open_external(app, url);
  }
  return false;
}

void media_new_window(shell::App& app, const Url& url) {
  // A URL that is not a site URL goes to the system directly; a site URL is routed to the main
  // window in a task.
  if (!site::is_site_url(url)) return site::open_external(app, url);
  app.spawn([&app, url] { route_new_window_task(app, url); });
}

shell::DownloadDecision media_download_guard(const Url& url) {
  // A download is allowed from exactly three sources: the site, the media host over https, and
  // blobs made by site pages.
  const bool allowed =
      site::is_site_url(url) || is_media_host_download(url) || site::is_site_blob_url(url);
  return allowed ? shell::DownloadDecision::allow : shell::DownloadDecision::cancel;
}

void route_media_link(shell::App& app, const Url& url, bool force) {
  site::route_to_main_window(app, url, force);
  // Only a forced route, such as a sign-in page, closes the media window, and it does so after the
  // main window has been sent the URL. The result of `destroy` is ignored.
  if (!force) return;
  if (auto media = app.window(std::string(kMediaLabel))) (void)media->destroy();
}

void route_new_window_task(shell::App& app, const Url& url) {
  site::route_to_main_window(app, url, false);
}

}  // namespace veyla::kestrow
