#include "shell/gtk/testing/widgets.hpp"

namespace veyla::shell::gtk::testing {

std::vector<GtkWindow*> shown_windows(GType type) {
  std::vector<GtkWindow*> found;
  g_autoptr(GList) toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget)) {
      found.push_back(GTK_WINDOW(widget));
    }
  }
  return found;
}

GtkWindow* shown_window_titled(const std::string& title) {
  for (GtkWindow* window : shown_windows(GTK_TYPE_WINDOW)) {
    const char* shown = gtk_window_get_title(window);
    if (shown && title == shown) return window;
  }
  return nullptr;
}

GtkWidget* find_child(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* item = children; item && !found; item = item->next) {
    found = find_child(static_cast<GtkWidget*>(item->data), type);
  }
  return found;
}

}  // namespace veyla::shell::gtk::testing
