/*
 * Polls a condition until it holds or a deadline on the steady clock passes.
 */
#include "tests/support/wait_until.hpp"

#include <thread>

namespace veyla::testing {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                const std::function<void()>& between_checks) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The deadline is checked only after a failed check, so a condition that holds at once returns
  // true even with a zero timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (between_checks) {
      between_checks();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return true;
}

}  // namespace veyla::testing
