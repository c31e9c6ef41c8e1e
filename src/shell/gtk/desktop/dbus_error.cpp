/*
 * Returns a GDBus error's message text, first stripping the remote error name from the GError in
 * place when present.
 */
#include "shell/gtk/desktop/dbus_error.hpp"

namespace veyla::shell::gtk {

std::string dbus_error_text(GError* error) {
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

}  // namespace veyla::shell::gtk
