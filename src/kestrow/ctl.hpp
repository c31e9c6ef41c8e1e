#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "shell/menu.hpp"

namespace veyla::platform {
class ChildProcess;
}

namespace veyla::kestrow {

// The last answer of the engine's status request, stored as the engine sent it.
using EngineStatus = nlohmann::json;

// The engine link's state.
struct Ctl {
  std::shared_ptr<platform::ChildProcess> child;  // the engine process we started
  std::string error;                              // the last problem, for the user
  std::optional<Clock::Instant> started;
  std::optional<Clock::Instant> restart_at;
  std::optional<EngineStatus> status;
  std::uint64_t backoff = 0;              // seconds
  std::shared_ptr<shell::MenuItem> item;  // tray status line "kes_state"
  bool enabled = false;
  bool autostart = false;
  bool adopted = false;
  bool running = false;
  bool closing = false;  // the program is ending: the engine was stopped and none starts again
  bool held_for_update = false;  // an update installs: no engine starts until it has failed
  std::uint8_t orvet_ticks = 0;
};

}  // namespace veyla::kestrow
