#pragma once

#include <filesystem>
#include <optional>

#include "kestrow/engine_prefs.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// kestrow/TolvarenKestrow.exe in the program's folder, when it is there and not a folder. Looked
// for anew on every call.
std::optional<std::filesystem::path> engine_exe_path(shell::App& app);

std::optional<std::filesystem::path> engine_settings_path(shell::App& app);

// kestrow.json as stored, or both flags false when it is missing or not valid.
Prefs read_engine_settings(shell::App& app);

// Writes kestrow.json. A failure is not reported: the change then lives until the program ends.
void save_engine_settings(shell::App& app, bool enabled, bool autostart);

}  // namespace veyla::kestrow
