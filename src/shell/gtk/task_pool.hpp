#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace veyla::shell::gtk {

// The worker pool on which the application's tasks run.
class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // A task that throws is logged; the pool carries on.
  void spawn(std::function<void()> task);

  // No queued task starts any more. Waits up to `grace` for the running ones and returns whether
  // they all ended; those still running then finish on their own.
  bool stop(std::chrono::milliseconds grace);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veyla::shell::gtk
