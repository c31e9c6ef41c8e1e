#include "kestrow/engine_prefs.hpp"

#include <array>

#include "common/json_record.hpp"

namespace veyla::kestrow {

std::optional<Prefs> parse_engine_settings(std::string_view text) {
  static constexpr std::array<RecordMember, 2> kMembers{{
      {"enabled", nlohmann::json::value_t::boolean},
      {"autostart", nlohmann::json::value_t::boolean},
  }};
  auto values = read_record(text, kMembers);
  if (!values) return std::nullopt;
  return Prefs{.enabled = (*values)[0].get<bool>(), .autostart = (*values)[1].get<bool>()};
}

std::string engine_settings_text(const Prefs& prefs) {
  // Written by hand: the JSON writer's objects sort their keys, the record keeps its order.
  const auto word = [](bool value) { return value ? "true" : "false"; };
  return std::string("{\n  \"enabled\": ") + word(prefs.enabled) +
         ",\n  \"autostart\": " + word(prefs.autostart) + "\n}";
}

}  // namespace veyla::kestrow
