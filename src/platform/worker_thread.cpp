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
  if (thread_.joinable()) return std::unexpected("the thread " + name + " runs already");
  auto ended = std::make_shared<std::promise<void>>();
  auto thread =
      start_named_thread(std::move(name), [ended, body = std::move(body)](std::stop_token stop) {
        body(std::move(stop));
        ended->set_value();
      });
  if (!thread) return std::unexpected(thread.error());
  ended_ = ended->get_future();
  thread_ = std::move(*thread);
  return {};
}

void StoppableThread::stop() {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

bool StoppableThread::stop(std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return true;
  thread_.request_stop();
  if (ended_.wait_for(limit) != std::future_status::ready) return false;
  thread_.join();
  return true;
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
