#include "kestrow/engine_settings.hpp"

#include <array>

#include "common/files.hpp"
#include "common/json_record.hpp"
#include "shell/app_paths.hpp"

namespace veyla::kestrow {

std::optional<std::filesystem::path> engine_settings_path(shell::App& app) {
  return shell::app_data_file(app, "kestrow.json");
}

std::optional<Prefs> parse_engine_settings(std::string_view text) {
  static constexpr std::array<RecordMember, 2> kMembers{{
      {"enabled", nlohmann::json::value_t::boolean},
      {"autostart", nlohmann::json::value_t::boolean},
  }};
  auto values = read_record(text, kMembers);
  if (!values) return std::nullopt;
  return Prefs{.enabled = (*values)[0].get<bool>(), .autostart = (*values)[1].get<bool>()};
}

Prefs read_engine_settings(shell::App& app) {
  auto path = engine_settings_path(app);
  if (!path) return {};
  auto text = read_whole_file(*path);
  if (!text) return {};
  return parse_engine_settings(*text).value_or(Prefs{});
}

}  // namespace veyla::kestrow
