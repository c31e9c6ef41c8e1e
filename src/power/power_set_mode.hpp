#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "power/power_state.hpp"
#include "shell/app.hpp"

namespace veyla::power {

// The page command power_set_mode: takes a mode of POWER_MODES and saves it in power.json while it
// holds `Power`; answers the PowerStatus object. The worker's next tick acts on the new mode.
// Errors: "Unknown setting." (nothing changes); "Couldn't save the setting: ..." (the new mode
// stays in force until the program ends).
std::expected<nlohmann::json, std::string> power_set_mode(shell::App& app, Guarded<Power>& power,
                                                          Guarded<kestrow::Ctl>& ctl,
                                                          std::string_view mode);

}  // namespace veyla::power
