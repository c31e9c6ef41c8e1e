#pragma once

#include <chrono>
#include <functional>

namespace veyla::testing {

// Checks the condition until it holds or the time is up; between two checks runs `between_checks`
// (by default a sleep of a few milliseconds). False when the time ran out.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(30),
                const std::function<void()>& between_checks = {});

}  // namespace veyla::testing
