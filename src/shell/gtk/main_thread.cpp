#include "shell/gtk/main_thread.hpp"

#include <glib.h>

namespace veyla::shell::gtk {

MainThread::MainThread() : id_(std::this_thread::get_id()), shared_(std::make_shared<Shared>()) {}

void MainThread::post(std::function<void()> job) {
  // An idle source rather than g_main_context_invoke: that one runs the job on the calling
  // thread whenever the context happens to be free, before the loop runs or after it ended.
  auto* queued = new std::function<void()>([shared = shared_, job = std::move(job)] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->closed) return;
    }
    job();
  });
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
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
