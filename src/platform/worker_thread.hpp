#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace veyla::platform {

// Starts a thread under `name` (cut to the system's 15 bytes). The body gets the thread's stop
// token; the thread is asked to stop and joined when the returned value goes. Fails with the
// system's description when no thread can be started.
std::expected<std::jthread, std::string> start_named_thread(
    std::string name, std::function<void(std::stop_token)> body);

// A named worker that runs until the program's end asks it to stop.
class StoppableThread {
 public:
  // Starts the body under `name`. Fails with the system's description when no thread can be
  // started, or when this one runs already.
  std::expected<void, std::string> start(std::string name,
                                         std::function<void(std::stop_token)> body);
  // Asks the body to stop and waits for it to end. Does nothing when no thread runs.
  void stop();

 private:
  std::mutex mutex_;
  std::jthread thread_;
};

// Starts an unnamed thread that nobody waits for.
std::expected<void, std::string> start_detached_thread(std::function<void()> body);

}  // namespace veyla::platform
