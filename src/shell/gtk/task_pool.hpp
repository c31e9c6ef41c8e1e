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
  ~TaskPool();  // joins: waits for the running tasks
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // A task that throws is logged; the pool carries on.
  void spawn(std::function<void()> task);

  // No queued task starts any more. Waits until `deadline` for the running ones and returns
  // whether they all ended; those still running go on until they end or the pool is joined.
  bool stop(std::chrono::steady_clock::time_point deadline);

  // No queued task starts any more; waits for the running ones, however long they take.
  void join();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace veyla::shell::gtk
