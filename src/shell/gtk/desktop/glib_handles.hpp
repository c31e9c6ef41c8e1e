#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace veyla::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
// An owned reference of a GObject (a connection, a cancellable, a subprocess).
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

template <typename T>
GObjectRef<T> add_ref(T* object) {
  return GObjectRef<T>(static_cast<T*>(g_object_ref(object)));
}

// Runs the job on the thread that iterates `context`, when it next dispatches (never on the
// calling thread, even when that one could iterate the context).
void queue_on(GMainContext* context, std::function<void()> job);

// The text of a D-Bus failure without GDBus's "GDBus.Error:name: " prefix.
std::string dbus_error_text(GError* error);

}  // namespace veyla::shell::gtk
