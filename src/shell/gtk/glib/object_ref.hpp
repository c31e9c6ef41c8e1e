#pragma once

#include <glib-object.h>

#include <memory>

namespace veyla::shell::gtk {

// How the backend holds GLib memory. A local is held by GLib's own g_autoptr(T), g_autofree or
// g_auto(GStrv), and so is every GError; g_steal_pointer hands it on. A GObject reference that a
// class member holds, a function returns, or whose type GLib gives no g_autoptr cleanup
// (GtkWidget, GtkAccelGroup) is a GObjectRef.

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// An owned reference of a GObject (a connection, a cancellable, a subprocess, an application).
template <typename T>
using GObjectRef = std::unique_ptr<T, GObjectUnref>;

// A new reference of an object that someone else holds.
template <typename T>
GObjectRef<T> add_ref(T* object) {
  return GObjectRef<T>(static_cast<T*>(g_object_ref(object)));
}

// Takes a new object's floating reference (widgets start with one), or adds a reference when it
// has none.
template <typename T>
GObjectRef<T> sink_ref(T* object) {
  return GObjectRef<T>(static_cast<T*>(g_object_ref_sink(object)));
}

}  // namespace veyla::shell::gtk
