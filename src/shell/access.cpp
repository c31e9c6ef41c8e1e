/*
 * Decides whether a caller may run a command. check_command_access looks the key up in the denied
 * map and then the allowed map. It admits the call when any grant matches the caller's window or
 * web-view label by glob and matches its page: a local page, or a URL matching the grant's
 * UrlPattern. sender_caller builds the Caller from the URL that sent a call. glob_matches serves
 * both the label patterns and UrlPattern paths.
 */
#include "shell/access.hpp"

#include <algorithm>

#include "shell/local_pages.hpp"

namespace veyla::shell {

std::optional<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  auto url = Url::parse(pattern);
  if (!url || !url->host()) return std::nullopt;
  // Query and fragment always match; a pattern that names one would match more than it says.
  if (!url->query().value_or("").empty() || !url->fragment().value_or("").empty()) {
    return std::nullopt;
  }
  UrlPattern result;
  result.text_ = std::string(pattern);
  result.scheme_ = url->scheme();
  result.host_ = *url->host();
  result.port_ = url->port_or_default();
  result.path_glob_ = url->path();
  return result;
}

bool UrlPattern::matches(const Url& url) const {
  if (url.scheme() != scheme_ || url.host() != host_ || url.port_or_default() != port_) {
    return false;
  }
  if (path_glob_.empty() || path_glob_ == "/" || path_glob_ == "/*") return true;
  return glob_matches(path_glob_, url.path());
}

bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where the last '*' was seen, and how much of the text it has swallowed so far.
  std::optional<std::size_t> star;
  std::size_t star_text = 0;
  // On a mismatch, the latest '*' swallows one more character and matching resumes after it. For
  // "a*b*c" on "axbycx", the second star keeps growing until the text runs out with 'c' still
  // unmatched, so the result is false.
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (star) {
      p = *star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::ranges::any_of(
      patterns, [&](const std::string& pattern) { return glob_matches(pattern, label); });
}

bool grant_matches(const CommandGrant& grant, const Caller& caller) {
  if (!any_matches(grant.window_patterns, caller.window_label) &&
      !any_matches(grant.webview_patterns, caller.webview_label)) {
    return false;
  }
  // With no remote pattern, the grant admits only local pages; with one, only a caller whose page
  // URL matches it.
  if (!grant.remote) return caller.local_page;
  return caller.page_url && grant.remote->matches(*caller.page_url);
}

}  // namespace

std::expected<Caller, std::string> sender_caller(const std::string& window_label,
                                                 const std::optional<Url>& sender,
                                                 const std::optional<Url>& shown) {
  if (!sender) return std::unexpected("the address of the page that made the call cannot be read");
  // Only origins are compared, so navigation within the same origin keeps the call valid, while a
  // change of scheme, host or port refuses it.
  if (!shown || !same_origin(*sender, *shown)) {
    return std::unexpected("the page that made the call has gone");
  }
  return Caller{.window_label = window_label,
                .webview_label = window_label,
                .local_page = is_local_page(*sender),
                .page_url = sender};
}

bool same_origin(const Url& a, const Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port_or_default() == b.port_or_default();
}

std::expected<void, std::string> check_command_access(const AccessTable& table,
                                                      std::string_view command_key,
                                                      const Caller& caller) {
  const std::string key(command_key);
  // Denied keys, unknown keys and keys no grant admits all get this one message. Deny is checked
  // first and wins whatever the grants say, and only its key is consulted.
  auto refused = std::unexpected("Command " + key + " not allowed by ACL");
  if (table.denied.contains(key)) return refused;
  auto entry = table.allowed.find(key);
  if (entry == table.allowed.end()) return refused;
  if (std::ranges::none_of(
          entry->second, [&](const CommandGrant& grant) { return grant_matches(grant, caller); })) {
    return refused;
  }
  return {};
}

}  // namespace veyla::shell
