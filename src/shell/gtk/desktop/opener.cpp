/*
 * Opens a URL with GIO's default application for its scheme and turns a launch failure into an
 * error naming the URL and GIO's message.
 */
#include "shell/gtk/desktop/opener.hpp"

#include <gio/gio.h>

namespace veyla::shell::gtk {

Result open_with_default_handler(const std::string& url) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    return std::unexpected("couldn't open " + url + ": " + error->message);
  }
  return {};
}

}  // namespace veyla::shell::gtk
