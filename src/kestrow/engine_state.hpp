#pragma once

#include <optional>
#include <string>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"

namespace veyla::kestrow {

// Sets the tray's `kes_state` text, outside the lock. A failure is ignored.
void set_engine_line(Guarded<Ctl>& ctl, std::string text);

// nullopt unless the engine runs and a status is cached; then whether it records or prepares a
// recording.
std::optional<bool> engine_recording(Guarded<Ctl>& ctl);

// The engine records or prepares a recording, or Orvet is on, starting or live.
bool engine_busy(Guarded<Ctl>& ctl);

}  // namespace veyla::kestrow
