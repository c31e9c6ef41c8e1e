/*
 * Builds the monitor list handed to the Nimbrel page and injects it as a script. Each size is the
 * physical pixel count divided by the monitor's scale factor and rounded.
 */
#include "kestrow/screens.hpp"

#include <algorithm>
#include <cmath>

namespace veyla::kestrow {

namespace {

// A scale of 0 gives infinity, or NaN for 0/0, which becomes JSON null. For example, 2880 at scale
// 1.5 gives 1920.0.
nlohmann::json logical_length(int physical, double scale) {
  const double length = std::round(physical / scale);  // half away from zero
  if (!std::isfinite(length)) return nullptr;
  return length;
}

}  // namespace

nlohmann::json screens_json(const std::vector<shell::Monitor>& monitors) {
  const auto primary = std::ranges::find_if(monitors, &shell::Monitor::primary);
  auto screens = nlohmann::json::array();
  for (std::size_t index = 0; index < monitors.size(); ++index) {
    const auto& monitor = monitors[index];
    // Position, not identity, decides: any monitor at the x and y of the first primary one is
    // marked primary too.
    const bool is_primary =
        primary != monitors.end() && primary->x == monitor.x && primary->y == monitor.y;
    screens.push_back({
        {"height", logical_length(monitor.height, monitor.scale_factor)},
        {"name", monitor.name.empty() ? "Display " + std::to_string(index + 1) : monitor.name},
        {"primary", is_primary},
        {"width", logical_length(monitor.width, monitor.scale_factor)},
    });
  }
  return screens;
}

void inject_screens(shell::App& app, shell::Window& window) {
  if (window.label() != "nimbrel") return;
  const auto monitors = app.monitors().value_or(std::vector<shell::Monitor>{});
  // replace turns invalid UTF-8 in a name into replacement characters instead of throwing.
  const auto text =
      screens_json(monitors).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  (void)window.eval("window.__screens=" + text + ";");
}

}  // namespace veyla::kestrow
