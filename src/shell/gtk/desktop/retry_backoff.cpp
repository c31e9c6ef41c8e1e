/*
 * Computes successive retry delays, doubling from the first and capped at the longest.
 */
#include "shell/gtk/desktop/retry_backoff.hpp"

#include <algorithm>

namespace veyla::shell::gtk {

std::chrono::milliseconds RetryBackoff::next() {
  const auto delay = std::min(next_, delays_.longest);
  next_ = std::min(2 * delay, delays_.longest);
  return delay;
}

}  // namespace veyla::shell::gtk
