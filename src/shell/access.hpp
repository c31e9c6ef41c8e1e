#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/url.hpp"

namespace veyla::shell {

struct CommandPermission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionManifest {
  std::optional<std::vector<std::string>> default_set;
  std::map<std::string, CommandPermission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

// A remote page pattern: scheme, host and port must match; the path is a glob; any query and
// fragment match.
class UrlPattern {
 public:
  static std::optional<UrlPattern> parse(std::string_view pattern);
  bool matches(const Url& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  std::string path_glob_;
};

struct CommandGrant {
  std::optional<UrlPattern> remote;  // nullopt: the program's local pages
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

struct AccessTable {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  std::map<std::string, std::vector<CommandGrant>> denied;
};

// Who is calling: the window, its web view, and the top page (local, or a remote URL).
struct Caller {
  std::string window_label;
  std::string webview_label;
  bool local_page = false;
  std::optional<Url> page_url;
};

// The caller of a call from a window's top page is the page that sent it, as the bridge saw it
// when the call was made. By the time the call is handled the window may show another page: a
// sender of another origin than that one has gone since, and its call is refused as stale.
std::expected<Caller, std::string> sender_caller(const std::string& window_label,
                                                 const std::optional<Url>& sender,
                                                 const std::optional<Url>& shown);

bool same_origin(const Url& a, const Url& b);

// Runs before any command reaches the program: refused with "Command {} not allowed by ACL".
std::expected<void, std::string> check_command_access(const AccessTable& table,
                                                      std::string_view command_key,
                                                      const Caller& caller);

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace veyla::shell
