#include "shell/gtk/glib/main_context.hpp"

#include <utility>

#include "shell/gtk/glib/callback.hpp"

namespace veyla::shell::gtk {

void queue_on(GMainContext* context, std::function<void()> job, std::chrono::milliseconds delay) {
  // A source rather than g_main_context_invoke: that one runs the job on the calling thread
  // whenever the context happens to be free, before its loop runs or after it ended.
  g_autoptr(GSource) source = delay.count() > 0
                                  ? g_timeout_source_new(static_cast<guint>(delay.count()))
                                  : g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  auto once = [job = std::move(job)]() -> gboolean {
    job();
    return G_SOURCE_REMOVE;
  };
  using Callback = HeapCallback<gboolean(), decltype(once)>;
  g_source_set_callback(source, Callback::function, Callback::data(std::move(once)),
                        Callback::destroy);
  g_source_attach(source, context);
}

}  // namespace veyla::shell::gtk
