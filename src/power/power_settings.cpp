/*
 * Reads and writes the power mode in power.json in the app's data folder. Reading falls back to
 * always on any failure: no folder, no file, a text read_record rejects, or an unknown mode.
 * Writing replaces the whole file through an atomic write and is skipped when there is no folder.
 */
#include "power/power_settings.hpp"

#include <algorithm>

#include "common/files.hpp"
#include "common/json_record.hpp"
#include "platform/atomic_file.hpp"
#include "shell/app_paths.hpp"

namespace veyla::power {

std::string default_mode() { return "always"; }

bool is_power_mode(std::string_view mode) {
  // An exact, case-sensitive match against POWER_MODES.
  return std::ranges::find(POWER_MODES, mode) != POWER_MODES.end();
}

std::optional<std::filesystem::path> power_prefs_path(shell::App& app) {
  return shell::app_data_file(app, "power.json");
}

std::optional<std::string> parse_power_mode(std::string_view text) {
  static constexpr std::array<RecordMember, 1> kMembers{{
      {"mode", nlohmann::json::value_t::string},
  }};
  auto values = read_record(text, kMembers);
  if (!values) return std::nullopt;
  auto mode = (*values)[0].get<std::string>();
  if (!is_power_mode(mode)) return std::nullopt;
  return mode;
}

std::string read_power_mode(shell::App& app) {
  auto path = power_prefs_path(app);
  if (!path) return default_mode();
  auto text = read_whole_file(*path);
  if (!text) return default_mode();
  return parse_power_mode(*text).value_or(default_mode());
}

std::string power_settings_text(std::string_view mode) {
  // dump(2) indents by two spaces and adds no final line feed, which the tests compare byte for
  // byte.
  return nlohmann::json{{"mode", mode}}.dump(2);
}

std::expected<void, std::string> save_power_mode(shell::App& app, std::string_view mode) {
  auto path = power_prefs_path(app);
  if (!path) return {};
  return platform::write_file_atomically(*path, power_settings_text(mode));
}

}  // namespace veyla::power
