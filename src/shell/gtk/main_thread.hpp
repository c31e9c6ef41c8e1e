#pragma once

#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace veyla::shell::gtk {

// The GTK thread: the one that iterates the default main context. Other threads hand it jobs;
// once the application has ended it takes no more, and whoever waits for it gets an error.
class MainThread {
 public:
  MainThread();  // the constructing thread is the GTK thread
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool is_current() const { return std::this_thread::get_id() == id_; }

  // Queues the job; it runs on the GTK thread, after jobs queued before it. Never runs it at
  // once, also on the GTK thread itself, so a handler never re-enters its caller.
  void post(std::function<void()> job);

  // Starts `begin` on the GTK thread and waits until it hands its result to `done`, which may
  // happen later (an asynchronous GTK operation). On the GTK thread `begin` runs at once, so it
  // must finish synchronously there. `R` is a std::expected whose error is a text.
  template <typename R>
  R await(std::function<void(std::function<void(R)> done)> begin);

  // Runs the job on the GTK thread and returns its result (a std::expected with a text error).
  template <typename F>
  auto call(F job) -> decltype(job()) {
    using R = decltype(job());
    return await<R>([job = std::move(job)](std::function<void(R)> done) mutable { done(job()); });
  }

  // The application has ended: queued and later jobs are dropped, waiting callers are released.
  void close();
  bool closed() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };

  std::thread::id id_;
  std::shared_ptr<Shared> shared_;
};

template <typename R>
R MainThread::await(std::function<void(std::function<void(R)> done)> begin) {
  if (is_current()) {
    std::optional<R> result;
    begin([&result](R value) { result = std::move(value); });
    if (!result) return R(std::unexpect, "the operation cannot finish on the GTK thread");
    return std::move(*result);
  }
  auto result = std::make_shared<std::optional<R>>();
  auto shared = shared_;
  post([shared, result, begin = std::move(begin)] {
    begin([shared, result](R value) {
      {
        std::lock_guard lock(shared->mutex);
        *result = std::move(value);
      }
      shared->changed.notify_all();
    });
  });
  std::unique_lock lock(shared->mutex);
  shared->changed.wait(lock, [&] { return result->has_value() || shared->closed; });
  if (!result->has_value()) return R(std::unexpect, "the application has ended");
  return std::move(**result);
}

}  // namespace veyla::shell::gtk
