#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "shell/menu.hpp"
#include "shell/updater.hpp"

namespace veyla::update {

// The update state.
struct Upd {
  std::optional<std::uint64_t> checked_at;      // seconds since 1970
  std::optional<shell::UpdateRelease> pending;  // the downloaded release
  std::string error;
  std::optional<std::string> available;
  std::optional<std::string> notes;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<Clock::Instant> focus_changed_at;
  std::shared_ptr<shell::MenuItem> tray_item;
  bool ready = false;
  bool checking = false;
  bool installing = false;
  bool focused = false;
};

}  // namespace veyla::update
