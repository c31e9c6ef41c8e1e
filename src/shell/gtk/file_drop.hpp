#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace veyla::shell::gtk {

// The shell takes files dragged onto the widget from other programs, so the page never sees
// them; `on_drop` runs when some are dropped. Drags within the page are left to it.
void take_file_drops(GtkWidget* widget, std::function<void()> on_drop);

}  // namespace veyla::shell::gtk
