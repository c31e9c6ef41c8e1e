/*
 * Picks each reload's delay, backing off while reloads keep following each other within the
 * settling time.
 */
#include "shell/gtk/reload_pacing.hpp"

namespace veyla::shell::gtk {

namespace {
constexpr std::chrono::seconds kSettled(30);
}  // namespace

std::chrono::milliseconds ReloadPacing::next(Instant now) {
  std::chrono::milliseconds delay{0};
  if (last_reload_ && now - *last_reload_ < kSettled) {
    delay = backoff_.next();
  } else {
    backoff_.reset();
  }
  // The next gap is measured from when this delay ends.
  last_reload_ = now + delay;
  return delay;
}

}  // namespace veyla::shell::gtk
