#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace veyla::power {

inline constexpr std::array<std::string_view, 3> POWER_MODES{"always", "service", "off"};

std::string default_mode();
bool is_power_mode(std::string_view mode);

std::optional<std::filesystem::path> power_prefs_path(shell::App& app);

// The mode a settings text names, when the text is a valid record and the mode is known.
std::optional<std::string> parse_power_mode(std::string_view text);

// The mode in power.json, or the default mode when the file can't be used.
std::string read_power_mode(shell::App& app);

// power.json's text: "{", the mode member indented by two spaces, "}"; no final line feed.
std::string power_settings_text(std::string_view mode);

// Replaces power.json with the mode. Nothing is written, and nothing fails, when the shell has no
// data folder; a failed write gives the system's description.
std::expected<void, std::string> save_power_mode(shell::App& app, std::string_view mode);

}  // namespace veyla::power
