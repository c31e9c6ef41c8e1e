#pragma once

#include <nlohmann/json.hpp>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "power/power_state.hpp"

namespace veyla::power {

// How long one page's hold keeps the computer awake after its latest call.
inline constexpr std::chrono::seconds kPageHold{150};

// The PowerStatus object: holding, kestrow_on, mode, reasons. Takes one lock at a time.
nlohmann::json power_status_json(Guarded<Power>& power, Guarded<kestrow::Ctl>& ctl);

// A page's hold: on starts or prolongs it from `now`, off ends it.
void set_page_hold(Guarded<Power>& power, bool on, Clock::Instant now);

}  // namespace veyla::power
