#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/app.hpp"

namespace veyla::shell::gtk {

// Shows the dialog and returns at once. `on_answer` runs on the GTK thread once the dialog is
// answered: true for OK or the yes button, false for the no button or closing the dialog.
void present_message_dialog(const MessageDialog& dialog, GtkWindow* parent,
                            std::function<void(bool)> on_answer);

// The program's About box: its name and nothing else (no version, logo, credits or links).
void present_about_dialog(const std::string& app_name, GtkWindow* parent);

}  // namespace veyla::shell::gtk
