/*
 * Runs submitted tasks on an asio thread pool and counts how many are executing, so that stop can
 * wait, with a deadline, for just those tasks before joining. Each task spawn posts is wrapped: it
 * raises the count under the mutex, logs any exception, lowers the count and wakes every waiter on
 * idle.
 */
#include "shell/gtk/task_pool.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>

#include "common/log.hpp"

namespace veyla::shell::gtk {

struct TaskPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads) {}

  asio::thread_pool pool;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;  // guarded by mutex
};

TaskPool::TaskPool(std::size_t threads) : impl_(std::make_unique<Impl>(threads)) {}

TaskPool::~TaskPool() = default;

void TaskPool::spawn(std::function<void()> task) {
  asio::post(impl_->pool, [impl = impl_.get(), task = std::move(task)] {
    {
      std::lock_guard lock(impl->mutex);
      ++impl->running;
    }
    try {
      task();
    } catch (const std::exception& error) {
      log::line("", std::string("a task failed: ") + error.what());
    } catch (...) {
      log::line("", "a task failed");
    }
    {
      std::lock_guard lock(impl->mutex);
      --impl->running;
    }
    impl->idle.notify_all();
  });
}

bool TaskPool::stop(std::chrono::steady_clock::time_point deadline) {
  impl_->pool.stop();
  std::unique_lock lock(impl_->mutex);
  // The predicate makes a wake-up while tasks remain sleep again; on time-out the pool is left
  // stopped but unjoined, and the destructor or join waits for the rest.
  if (!impl_->idle.wait_until(lock, deadline, [&] { return impl_->running == 0; })) return false;
  lock.unlock();
  impl_->pool.join();
  return true;
}

void TaskPool::join() {
  impl_->pool.stop();
  impl_->pool.join();
}

}  // namespace veyla::shell::gtk
