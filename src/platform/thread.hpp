#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace veyla::platform {

// Runs `body` on a new thread with the given stack size and waits for it to end.
// Fails with the system's description when the thread cannot be started.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::function<void()> body);

}  // namespace veyla::platform
