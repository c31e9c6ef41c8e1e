#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "kestrow/ctl.hpp"

namespace veyla::kestrow {

// The tray status line `kes_state` while the link is off or the engine does not answer.
inline constexpr std::string_view kLineOff = "Kestrow: off";
inline constexpr std::string_view kLineStarting = "Kestrow: starting\u2026";
inline constexpr std::string_view kLineNotRunning = "Kestrow: not running";

// Readers of the member at a path of object keys ({"recorder", "state"}).
// The member; nullptr when some step is missing or not an object.
const nlohmann::json* status_member(const EngineStatus& status,
                                    std::initializer_list<std::string_view> keys);
// The member is a string equal to `expected`.
bool status_text_is(const EngineStatus& status, std::initializer_list<std::string_view> keys,
                    std::string_view expected);
// Exactly the JSON value true (or false), not a value that merely looks like it.
bool status_bool_is(const EngineStatus& status, std::initializer_list<std::string_view> keys,
                    bool expected);

// A recording is being prepared: a non-empty encoding list.
bool preparing_recording(const EngineStatus& status);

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
