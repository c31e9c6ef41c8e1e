#pragma once

#include <glib-object.h>

#include <functional>
#include <utility>

namespace veyla::shell::gtk {

// Connects a C++ function to a signal whose handler takes only the emitting instance; the
// function lives as long as the connection.
inline gulong connect_closure(gpointer instance, const char* signal, std::function<void()> body) {
  return g_signal_connect_data(
      instance, signal,
      G_CALLBACK(+[](gpointer, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
      new std::function<void()>(std::move(body)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags(0));
}

}  // namespace veyla::shell::gtk
