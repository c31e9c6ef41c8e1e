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

std::expected<void, std::string> start_detached_thread(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
}

}  // namespace veyla::platform
