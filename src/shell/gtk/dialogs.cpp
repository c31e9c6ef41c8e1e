/*
 * Builds GTK dialogs that return as soon as they are shown. The message dialog's one response
 * handler destroys the dialog and then passes true or false to the caller; the About box shows
 * only the program name and is destroyed on any response.
 */
#include "shell/gtk/dialogs.hpp"

#include <utility>

#include "shell/gtk/glib/signal.hpp"

namespace veyla::shell::gtk {

void present_message_dialog(const MessageDialog& dialog, GtkWindow* parent,
                            std::function<void(bool)> on_answer) {
  // Only the warning kind gets the warning icon; every other kind is shown as information.
  const GtkMessageType type =
      dialog.kind == MessageDialog::Kind::warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  // Not destroyed with its parent: that would drop the dialog without an answer.
  GtkWidget* widget = gtk_message_dialog_new(parent, GtkDialogFlags(0), type,
                                             dialog.yes_no ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK,
                                             "%s", dialog.message.c_str());
  // With a yes/no pair, first is the yes label and second the no label; without one the dialog has
  // a single OK button.
  if (dialog.yes_no) {
    gtk_dialog_add_buttons(GTK_DIALOG(widget), dialog.yes_no->second.c_str(), GTK_RESPONSE_NO,
                           dialog.yes_no->first.c_str(), GTK_RESPONSE_YES, nullptr);
    // Yes is the default response, the one Enter picks.
    gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_YES);
  }
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  connect_signal<void(GtkDialog*, gint)>(
      widget, "response", [on_answer = std::move(on_answer)](GtkDialog* shown, gint response) {
        // Every other response, including GTK_RESPONSE_DELETE_EVENT from closing the window, is
        // false.
        const bool answer = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
        auto handler = on_answer;  // the closure goes with the dialog
        // The dialog is gone before the handler runs, which the tests check once the answer has
        // arrived.
        gtk_widget_destroy(GTK_WIDGET(shown));
        // An empty callback is skipped.
        if (handler) handler(answer);
      });
  gtk_window_present(GTK_WINDOW(widget));
}

void present_about_dialog(const std::string& app_name, GtkWindow* parent) {
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
  gtk_about_dialog_set_program_name(dialog, app_name.c_str());
  // An empty icon name shows no logo; none at all falls back to the default window icon.
  gtk_about_dialog_set_logo_icon_name(dialog, "");
  gtk_window_set_title(GTK_WINDOW(about), ("About " + app_name).c_str());
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  // Any response, closing included, destroys the box.
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(about));
}

}  // namespace veyla::shell::gtk
