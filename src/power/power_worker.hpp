#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string_view>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "power/power_state.hpp"
#include "shell/keep_awake.hpp"

namespace veyla::power {

inline constexpr std::chrono::seconds kPowerPeriod{5};

// The tray status line `power_state`.
inline constexpr std::string_view kLineHolding = "Keeping this computer awake";
inline constexpr std::string_view kLineMaySleep = "This computer may sleep";

// The keep-awake worker, one tick at a time.
class PowerWorker {
 public:
  // Everything is used by reference and must outlive the worker.
  PowerWorker(Clock& clock, Guarded<kestrow::Ctl>& ctl, Guarded<Power>& power,
              shell::KeepAwake& keep_awake);

  // Gathers the reasons, asks the system for the state that the mode wants, keeps the outcome in
  // `Power` and tells the log and the tray when `holding` changed (on the first tick always).
  void tick();

 private:
  bool request(bool awake);

  Clock& clock_;
  Guarded<kestrow::Ctl>& ctl_;
  Guarded<Power>& power_;
  shell::KeepAwake& keep_awake_;
  std::optional<bool> granted_;  // what the system last accepted; unknown after a refusal
  std::optional<bool> shown_;    // `holding` as last logged and shown in the tray
};

// The thread's body: a tick now and after every 5 s, until asked to stop.
void run_power(Clock& clock, Guarded<kestrow::Ctl>& ctl, Guarded<Power>& power,
               shell::KeepAwake& keep_awake, std::stop_token stop);

}  // namespace veyla::power
