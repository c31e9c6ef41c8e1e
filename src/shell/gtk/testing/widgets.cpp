/*
 * GTK 3 helpers for tests, to be called on the GTK thread. They list the visible top-level
 * windows, search a widget tree depth first, and make a left click by feeding press and release
 * events straight to gtk_main_do_event.
 */
#include "shell/gtk/testing/widgets.hpp"

namespace veyla::shell::gtk::testing {

std::vector<GtkWindow*> shown_windows(GType type) {
  std::vector<GtkWindow*> found;
  // g_autoptr frees only the list; the windows in it belong to GTK.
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
    // Windows without a title are skipped, and the first shown match wins.
    if (shown && title == shown) return window;
  }
  return nullptr;
}

GtkWidget* find_child(GtkWidget* root, GType type) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  // The search stops at the first match, so a match deep in an earlier child's subtree beats a
  // later direct child.
  for (GList* item = children; item && !found; item = item->next) {
    found = find_child(static_cast<GtkWidget*>(item->data), type);
  }
  return found;
}

void click(GtkWidget* widget, int x, int y) {
  GdkWindow* window = gtk_widget_get_window(widget);
  // For a widget without its own window, (10, 5) in a widget placed at (100, 40) becomes (110, 45)
  // in the parent's window.
  if (!gtk_widget_get_has_window(widget)) {  // drawn in its parent's window, at its place there
    GtkAllocation place;
    gtk_widget_get_allocation(widget, &place);
    x += place.x;
    y += place.y;
  }
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  for (auto type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // Each event holds its own reference to the window, which gdk_event_free drops.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace veyla::shell::gtk::testing
