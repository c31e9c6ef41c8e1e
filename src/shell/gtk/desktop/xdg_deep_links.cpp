/*
 * Handles deep links on an XDG desktop by keeping a lower-case list of registered schemes, writing
 * the launcher and the mimeapps.list default on each registration, and matching command-line
 * arguments against that list. The first start's arguments are matched only when current_links
 * runs, so a scheme registered after construction still picks up the link the program was started
 * with. A later start's arguments arrive through handle_cli_arguments, become the current link and
 * go to the listener. One mutex guards the schemes, the current link and the listener.
 */
#include "shell/gtk/desktop/xdg_deep_links.hpp"

#include <glib.h>

#include <algorithm>

#include "common/ascii.hpp"
#include "shell/gtk/desktop/launcher.hpp"
#include "shell/gtk/desktop/mimeapps.hpp"
#include "shell/gtk/desktop/xdg_files.hpp"

namespace veyla::shell::gtk {

namespace {

// A scheme is a letter followed by letters, digits, '+', '-' or '.'; a name such as "tolvaren
// veyla\nx" is refused before any file is written.
bool is_url_scheme(std::string_view text) {
  return !text.empty() && g_ascii_isalpha(text.front()) && std::ranges::all_of(text, [](char c) {
    return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::optional<Url> link_in_arguments(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& schemes) {
  // Exactly two entries: {program, link}. {program, "--background", link} and {program, link,
  // link} both give nothing.
  if (arguments.size() != 2) return std::nullopt;
  auto url = Url::parse(arguments[1]);
  // schemes_ holds lower-case names, so this matches only when the parsed scheme is lower-case,
  // which the capitals case in the tests shows it is.
  if (!url || std::ranges::find(schemes, url->scheme()) == schemes.end()) return std::nullopt;
  return url;
}

XdgDeepLinks::XdgDeepLinks(Launcher launcher, std::vector<std::string> start_arguments)
    : launcher_(std::move(launcher)), start_arguments_(std::move(start_arguments)) {}

Result XdgDeepLinks::register_scheme(const std::string& scheme) {
  if (!is_url_scheme(scheme)) return std::unexpected("\"" + scheme + "\" is not a URL scheme");
  std::lock_guard lock(mutex_);
  // Known from now on even if the desktop refuses the files: links still reach us on the
  // command line.
  const auto lower = ascii_lower(scheme);
  // A repeated scheme is not added twice; the files are still written, but write_user_file leaves
  // content that has not changed alone.
  if (std::ranges::find(schemes_, lower) == schemes_.end()) schemes_.push_back(lower);

  // The launcher lists every scheme registered so far; if writing it fails, mimeapps.list is not
  // touched.
  if (auto written = write_launcher(user_data_dir(), launcher_, schemes_); !written) {
    return written;
  }
  const auto mimeapps = user_config_dir() / "mimeapps.list";
  auto existing = read_user_file(mimeapps);
  // A missing file reads as empty, but any other read failure stops here, so the file is never
  // rewritten without its lines.
  if (!existing) return std::unexpected(existing.error());
  return write_user_file(mimeapps,
                         with_default_application(*existing, scheme_handler_mime_type(lower),
                                                  launcher_.identifier + ".desktop"));
}

std::expected<std::optional<std::vector<Url>>, std::string> XdgDeepLinks::current_links() {
  std::lock_guard lock(mutex_);
  // A link from a later start wins over the start arguments; both count only for schemes
  // registered by now.
  auto link = current_link_ ? current_link_ : link_in_arguments(start_arguments_, schemes_);
  // No link is a success holding an empty optional, not an error.
  if (!link) return std::nullopt;
  return std::vector<Url>{*link};
}

void XdgDeepLinks::on_open_urls(std::function<void(const nlohmann::json& payload)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void XdgDeepLinks::handle_cli_arguments(const std::vector<std::string>& arguments) {
  std::function<void(const nlohmann::json&)> listener;
  std::optional<Url> link;
  {
    std::lock_guard lock(mutex_);
    link = link_in_arguments(arguments, schemes_);
    // Arguments without a matching link leave the current link as it was and emit nothing.
    if (!link) return;
    current_link_ = link;
    listener = listener_;
  }
  // The listener was copied under the lock and runs after it is released, so it may call back into
  // this object without blocking on the non-recursive mutex.
  if (listener) listener(nlohmann::json::array({link->serialize()}));
}

}  // namespace veyla::shell::gtk
