#pragma once

#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace veyla::platform {

// Starts a thread under `name` (cut to the system's 15 bytes). The body gets the thread's stop
// token; the thread is asked to stop and joined when the returned value goes. Fails with the
// system's description when no thread can be started.
std::expected<std::jthread, std::string> start_named_thread(
    std::string name, std::function<void(std::stop_token)> body);

// Starts an unnamed thread that nobody waits for.
std::expected<void, std::string> start_detached_thread(std::function<void()> body);

}  // namespace veyla::platform
