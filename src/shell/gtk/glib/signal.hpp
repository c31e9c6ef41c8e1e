#pragma once

#include <glib-object.h>

#include <cstddef>
#include <utility>

#include "shell/gtk/glib/callback.hpp"

namespace veyla::shell::gtk {

namespace detail {
// Whether the instance has the signal (a detail may follow "::"), and its handler takes
// `arguments` arguments besides the user data and returns a value exactly when `returns_value`.
// Logs a critical message when not.
bool signal_fits(gpointer instance, const char* signal, std::size_t arguments, bool returns_value);
}  // namespace detail

// Connects a C++ callable to a GObject signal. `Signature` is the handler's C signature without
// the trailing user-data pointer, the instance first:
//
//   connect_signal<void(GtkDialog*, gint)>(dialog, "response", [](GtkDialog*, gint response) {});
//
// The callable is kept as long as the connection: it is destroyed when the handler is
// disconnected or the instance finalized. A signal the instance doesn't have, or whose handler
// takes another number of arguments or does (not) return a value, is not connected: that logs a
// critical message and gives 0. Argument types are the caller's word, as with g_signal_connect.
template <typename Signature, typename F>
gulong connect_signal(gpointer instance, const char* signal, F&& body) {
  using Callback = HeapCallback<Signature, F>;
  if (!detail::signal_fits(instance, signal, Callback::arguments, Callback::returns_value)) {
    return 0;
  }
  return g_signal_connect_data(instance, signal, G_CALLBACK(Callback::function),
                               Callback::data(std::forward<F>(body)), Callback::destroy_closure,
                               GConnectFlags(0));
}

}  // namespace veyla::shell::gtk
