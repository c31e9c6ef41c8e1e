#include "power/power_worker.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/log.hpp"
#include "power/awake_reasons.hpp"

namespace veyla::power {

namespace {

// "always" wants the computer awake, "service" only while a reason holds, any other mode never.
bool wants_awake(std::string_view mode, bool any_reason) {
  return mode == "always" || (mode == "service" && any_reason);
}

}  // namespace

PowerWorker::PowerWorker(Clock& clock, Guarded<kestrow::Ctl>& ctl, Guarded<Power>& power,
                         shell::KeepAwake& keep_awake)
    : clock_(clock), ctl_(ctl), power_(power), keep_awake_(keep_awake) {}

void PowerWorker::tick() {
  std::vector<std::string> reasons = engine_reasons(ctl_);
  bool wanted = false;
  {
    auto state = power_.lock();
    if (state->hold_until) {
      if (clock_.now() < *state->hold_until) {
        reasons.emplace_back(kPageHoldReason);
      } else {
        state->hold_until.reset();
      }
    }
    wanted = wants_awake(state->mode, !reasons.empty());
  }

  const bool granted = request(wanted);

  bool holding = false;
  std::shared_ptr<shell::MenuItem> tray_item;
  {
    auto state = power_.lock();
    state->holding = holding = wanted && granted;
    state->reasons = std::move(reasons);
    if (shown_ == holding) return;
    shown_ = holding;
    tray_item = state->tray_item;
  }
  log::line("power", holding ? "keeping the computer awake" : "computer may sleep normally");
  if (tray_item) (void)tray_item->set_text(std::string(holding ? kLineHolding : kLineMaySleep));
}

// Asks only when the wanted state differs from the one the system last accepted: an accepted
// request stays in force until it is withdrawn. A refused one is asked again at the next tick.
bool PowerWorker::request(bool awake) {
  if (granted_ == awake) return true;
  const bool accepted = keep_awake_.set_awake(awake).has_value();
  granted_ = accepted ? std::optional(awake) : std::nullopt;
  return accepted;
}

void run_power(Clock& clock, Guarded<kestrow::Ctl>& ctl, Guarded<Power>& power,
               shell::KeepAwake& keep_awake, std::stop_token stop) {
  PowerWorker worker(clock, ctl, power, keep_awake);
  do {
    worker.tick();
    clock.sleep_for(kPowerPeriod, stop);
  } while (!stop.stop_requested());
}

}  // namespace veyla::power
