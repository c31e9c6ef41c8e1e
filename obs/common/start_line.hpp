#pragma once

namespace tolvaren {

// Writes a module's start line to OBS Studio's log: its name, version, the fingerprint of the
// sources it was built from, and how loading went.
void log_start_line(const char* module, const char* fingerprint, const char* result);

}  // namespace tolvaren
