/*
 * Reports the keep-awake state as the PowerStatus JSON and starts, prolongs or ends a page's hold,
 * which the worker later turns into a reason until `hold_until` passes.
 */
#include "power/power_status.hpp"

namespace veyla::power {

nlohmann::json power_status_json(Guarded<Power>& power, Guarded<kestrow::Ctl>& ctl) {
  // The engine lock is dropped at the end of this line, before the power lock is taken, so the two
  // are never held together.
  const bool kestrow_on = ctl.lock()->enabled;
  auto state = power.lock();
  return nlohmann::json{{"holding", state->holding},
                        {"kestrow_on", kestrow_on},
                        {"mode", state->mode},
                        {"reasons", state->reasons}};
}

void set_page_hold(Guarded<Power>& power, bool on, Clock::Instant now) {
  auto state = power.lock();
  if (on) {
    state->hold_until = now + kPageHold;
  } else {
    state->hold_until.reset();
  }
}

}  // namespace veyla::power
