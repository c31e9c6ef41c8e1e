/*
 * Claims file drags from other programs before the page sees them. The motion and drop handlers
 * act only on drags that come from outside this program and offer text/uri-list. For those, motion
 * answers with a copy action and drop requests the URI data. The data-received handler then stops
 * the signal's emission, finishes the drag and runs the caller's callback. The same check runs at
 * each of the three stages, so a drag from inside the program is never claimed at any of them.
 */
#include "shell/gtk/file_drop.hpp"

#include <utility>

#include "shell/gtk/glib/signal.hpp"

namespace veyla::shell::gtk {

namespace {

bool carries_files_from_elsewhere(GdkDragContext* context) {
  // A drag started by a widget of this process has a source widget, so only drags from elsewhere
  // get past here.
  if (gtk_drag_get_source_widget(context)) return false;  // a drag inside this program
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  // FALSE leaves the motion to other handlers, such as the page's own.
  if (!carries_files_from_elsewhere(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_files_from_elsewhere(context)) return FALSE;
  // The requested data comes back through drag-data-received, which take_file_drops handles.
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

}  // namespace

void take_file_drops(GtkWidget* widget, std::function<void()> on_drop_done) {
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), nullptr);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), nullptr);
  connect_signal<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
      widget, "drag-data-received",
      [on_drop_done = std::move(on_drop_done)](GtkWidget* target, GdkDragContext* context, gint,
                                               gint, GtkSelectionData*, guint, guint time) {
        if (!carries_files_from_elsewhere(context)) return;
        g_signal_stop_emission_by_name(target, "drag-data-received");  // the page must not get it
        // The drag succeeded, and FALSE for delete asks the source to keep its files, as a copy.
        gtk_drag_finish(context, TRUE, FALSE, time);
        on_drop_done();
      });
}

}  // namespace veyla::shell::gtk
