/*
 * Checks, before anything is connected, that a signal matches the handler shape connect_signal is
 * about to attach. It parses the name on the instance's type, with details allowed, and queries
 * the signal. It then compares the parameter count plus one for the instance, and whether the
 * signal returns a value, with the caller's signature.
 */
#include "shell/gtk/glib/signal.hpp"

namespace veyla::shell::gtk::detail {

bool signal_fits(gpointer instance, const char* signal, std::size_t arguments, bool returns_value) {
  guint id = 0;
  GQuark detail = 0;
  if (!G_IS_OBJECT(instance) ||
      !g_signal_parse_name(signal, G_OBJECT_TYPE(instance), &id, &detail, TRUE)) {
    g_critical("connect_signal: %s has no signal %s",
               G_IS_OBJECT(instance) ? G_OBJECT_TYPE_NAME(instance) : "a non-object", signal);
    return false;
  }
  GSignalQuery query;
  g_signal_query(id, &query);
  // The static-scope flag may be set on the return type, so it is masked off before comparing with
  // G_TYPE_NONE.
  const bool returns = (query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE) != G_TYPE_NONE;
  if (query.n_params + 1 != arguments || returns != returns_value) {
    g_critical(
        "connect_signal: a handler of %s::%s takes %u arguments besides the user data and %s a "
        "value, not %zu and %s",
        G_OBJECT_TYPE_NAME(instance), query.signal_name, query.n_params + 1,
        returns ? "returns" : "doesn't return", arguments, returns_value ? "one" : "none");
    return false;
  }
  return true;
}

}  // namespace veyla::shell::gtk::detail
