#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/app.hpp"

namespace veyla::kestrow {

// The engine link's settings record, kept in kestrow.json.
struct Prefs {
  bool enabled = false;
  bool autostart = false;
};

std::optional<std::filesystem::path> engine_settings_path(shell::App& app);

// The record in a settings text; nullopt when the text is not a valid record.
std::optional<Prefs> parse_engine_settings(std::string_view text);

// kestrow.json as stored, or both flags false when it is missing or not valid.
Prefs read_engine_settings(shell::App& app);

}  // namespace veyla::kestrow
