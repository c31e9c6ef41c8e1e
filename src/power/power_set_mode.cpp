#include "power/power_set_mode.hpp"

#include "power/power_settings.hpp"
#include "power/power_status.hpp"

namespace veyla::power {

std::expected<nlohmann::json, std::string> power_set_mode(shell::App& app, Guarded<Power>& power,
                                                          Guarded<kestrow::Ctl>& ctl,
                                                          std::string_view mode) {
  if (!is_power_mode(mode)) return std::unexpected(std::string("Unknown setting."));
  {
    // Saved under the lock, so that the file ends with the mode that is in force.
    auto state = power.lock();
    state->mode = mode;
    auto saved = save_power_mode(app, mode);
    if (!saved) return std::unexpected("Couldn't save the setting: " + saved.error());
  }
  return power_status_json(power, ctl);
}

}  // namespace veyla::power
