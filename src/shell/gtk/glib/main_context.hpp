#pragma once

#include <glib.h>

#include <functional>

namespace veyla::shell::gtk {

// Runs the job on the thread that iterates `context`, when it next dispatches (never on the
// calling thread, even when that one could iterate the context). A context freed before then
// destroys the job unrun.
void queue_on(GMainContext* context, std::function<void()> job);

}  // namespace veyla::shell::gtk
