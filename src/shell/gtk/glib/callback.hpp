#pragma once

#include <glib-object.h>

#include <cstddef>
#include <type_traits>
#include <utility>

namespace veyla::shell::gtk {

// A C callback whose last parameter is the user data: `Signature` is its C signature without
// that pointer, and `call<F>` runs the F that the user data points to with the other arguments.
// noexcept: an exception must not unwind through GLib's C frames.
template <typename Signature>
struct CallbackThunk;

template <typename R, typename... Args>
struct CallbackThunk<R(Args...)> {
  template <typename F>
  static R call(Args... args, gpointer data) noexcept {
    return (*static_cast<F*>(data))(args...);
  }
};

// A C++ callable handed to C code as callback, user data and destroy notify: the callable is
// moved (or copied) to the heap and lives until the C code calls the destroy notify, which is
// when the connection, source or subscription it serves ends.
template <typename Signature, typename F>
struct HeapCallback;

template <typename R, typename... Args, typename F>
struct HeapCallback<R(Args...), F> {
  using Body = std::decay_t<F>;
  static_assert(std::is_invocable_r_v<R, Body&, Args...>,
                "the callable does not take the callback's arguments or return its type");

  static constexpr std::size_t arguments = sizeof...(Args);
  static constexpr bool returns_value = !std::is_void_v<R>;
  static constexpr auto function = &CallbackThunk<R(Args...)>::template call<Body>;

  static gpointer data(F&& body) { return new Body(std::forward<F>(body)); }
  static void destroy(gpointer data) noexcept { delete static_cast<Body*>(data); }
  static void destroy_closure(gpointer data, GClosure*) noexcept { destroy(data); }
};

}  // namespace veyla::shell::gtk
