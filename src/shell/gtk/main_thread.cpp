/*
 * Queues jobs on the default GLib main context and drops those that run after close(), which also
 * wakes every await() waiting on the shared state.
 */
#include "shell/gtk/main_thread.hpp"

#include <glib.h>

#include "shell/gtk/glib/main_context.hpp"

namespace veyla::shell::gtk {

MainThread::MainThread() : id_(std::this_thread::get_id()), shared_(std::make_shared<Shared>()) {}

void MainThread::post(std::function<void()> job) {
  // Captures shared_, not this, so the flag stays valid even if the MainThread is gone.
  queue_on(g_main_context_default(), [shared = shared_, job = std::move(job)] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->closed) return;
    }
    job();
  });
}

void MainThread::close() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
  }
  shared_->changed.notify_all();
}

bool MainThread::closed() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->closed;
}

}  // namespace veyla::shell::gtk
