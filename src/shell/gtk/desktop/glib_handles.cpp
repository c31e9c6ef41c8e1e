#include "shell/gtk/desktop/glib_handles.hpp"

#include <string>

namespace veyla::shell::gtk {

void queue_on(GMainContext* context, std::function<void()> job) {
  // An idle source rather than g_main_context_invoke: that one runs the job on the calling
  // thread whenever the context happens to be free, before its loop runs or after it ended.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(job)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

std::string dbus_error_text(GError* error) {
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  return error->message;
}

}  // namespace veyla::shell::gtk
