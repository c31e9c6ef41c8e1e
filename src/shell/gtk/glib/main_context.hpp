#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace veyla::shell::gtk {

// Runs the job on the thread that iterates `context`, when it next dispatches once `delay` has
// passed (never on the calling thread, even when that one could iterate the context). A context
// freed before then destroys the job unrun.
void queue_on(GMainContext* context, std::function<void()> job,
              std::chrono::milliseconds delay = {});

}  // namespace veyla::shell::gtk
