/*
 * Ties a value to a mutex so it is reached only through a Lock, which holds the mutex for its
 * whole lifetime and hands out the value by pointer. make_shared_guarded builds the value from its
 * arguments and wraps it for sharing between threads.
 */
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace veyla {

// A value reachable only through a held lock. Shared between threads as Shared<T>.
template <typename T>
class Guarded {
 public:
  class Lock {
   public:
    T* operator->() { return value_; }
    T& operator*() { return *value_; }

   private:
    friend class Guarded;
    Lock(std::mutex& mutex, T* value) : lock_(mutex), value_(value) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Lock lock() { return Lock(mutex_, &value_); }

 private:
  std::mutex mutex_;
  T value_;
};

template <typename T>
using Shared = std::shared_ptr<Guarded<T>>;

template <typename T, typename... Args>
Shared<T> make_shared_guarded(Args&&... args) {
  return std::make_shared<Guarded<T>>(T{std::forward<Args>(args)...});
}

}  // namespace veyla
