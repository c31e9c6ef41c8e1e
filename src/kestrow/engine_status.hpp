#pragma once

#include <string>

#include "kestrow/ctl.hpp"

namespace veyla::kestrow {

// The tray status line `kes_state` while the link is off or the engine does not answer.
inline constexpr std::string_view kLineOff = "Kestrow: off";
inline constexpr std::string_view kLineStarting = "Kestrow: starting\u2026";
inline constexpr std::string_view kLineNotRunning = "Kestrow: not running";

// The tray status line for an answered status.
std::string engine_line(const EngineStatus& status);

// Records, or prepares a recording (a non-empty encoding list).
bool records_or_encodes(const EngineStatus& status);

// Orvet is live, or on, or starting.
bool orvet_busy(const EngineStatus& status);

// Orvet is live.
bool orvet_live(const EngineStatus& status);

// The engine reports Orvet starting or on while Orvet's own program is not running.
bool orvet_without_its_program(const EngineStatus& status);

}  // namespace veyla::kestrow
