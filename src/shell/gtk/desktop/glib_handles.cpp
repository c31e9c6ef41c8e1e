#include "shell/gtk/desktop/glib_handles.hpp"

#include <string>

namespace veyla::shell::gtk {

void invoke_on(GMainContext* context, std::function<void()> job) {
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(job)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string dbus_error_text(GError* error) {
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

}  // namespace veyla::shell::gtk
