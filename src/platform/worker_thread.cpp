/*
 * Starts threads and returns a start failure as error text rather than a thrown std::system_error.
 * StoppableThread holds at most one named jthread behind a mutex, so start and stop from different
 * threads serialize.
 */
#include "platform/worker_thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>

namespace veyla::platform {

namespace {

constexpr std::size_t kThreadNameBytes = 15;

}  // namespace

std::expected<std::jthread, std::string> start_named_thread(
    std::string name, std::function<void(std::stop_token)> body) {
  // A Linux thread name holds 15 bytes plus the terminator, and pthread_setname_np rejects longer
  // names, so the name is cut first.
  name.resize(std::min(name.size(), kThreadNameBytes));
  try {
    return std::jthread([name = std::move(name), body = std::move(body)](std::stop_token stop) {
      pthread_setname_np(pthread_self(), name.c_str());
      body(stop);
    });
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
}

std::expected<void, std::string> StoppableThread::start(std::string name,
                                                        std::function<void(std::stop_token)> body) {
  std::lock_guard lock(mutex_);
  // Refused while a thread is joinable, so a live worker is never replaced.
  if (thread_.joinable()) return std::unexpected("the thread " + name + " runs already");
  auto thread = start_named_thread(std::move(name), std::move(body));
  if (!thread) return std::unexpected(thread.error());
  thread_ = std::move(*thread);
  return {};
}

void StoppableThread::stop() {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  // Ask first, then join: the body has to notice its stop token, or the join blocks with the mutex
  // held.
  thread_.request_stop();
  thread_.join();
}

std::expected<void, std::string> start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
}

}  // namespace veyla::platform
