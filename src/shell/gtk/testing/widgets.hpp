#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace veyla::shell::gtk::testing {

// The shown top-level windows of a GTK type (GTK_TYPE_MESSAGE_DIALOG, ...). GTK thread.
std::vector<GtkWindow*> shown_windows(GType type);

// The shown top-level window with that title, or null. GTK thread.
GtkWindow* shown_window_titled(const std::string& title);

// The first widget of the type below `root`, depth first, or null. GTK thread.
GtkWidget* find_child(GtkWidget* root, GType type);

// Presses and releases the first mouse button at (x, y) of the mapped widget, as the user does.
// GTK thread.
void click(GtkWidget* widget, int x, int y);

}  // namespace veyla::shell::gtk::testing
