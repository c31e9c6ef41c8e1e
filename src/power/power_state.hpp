#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "shell/menu.hpp"

namespace veyla::power {

// The keep-awake state.
struct Power {
  std::string mode;                          // one of POWER_MODES
  std::vector<std::string> reasons;          // reasons that held at the last tick
  std::optional<Clock::Instant> hold_until;  // end of a page's hold
  std::shared_ptr<shell::MenuItem> tray_item;
  bool holding = false;
};

}  // namespace veyla::power
