#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veyla::kestrow {

// The engine link's settings record, kept in kestrow.json.
struct Prefs {
  bool enabled = false;
  bool autostart = false;
  bool operator==(const Prefs&) const = default;
};

// The record in a settings text; nullopt when the text is not a valid record.
std::optional<Prefs> parse_engine_settings(std::string_view text);

// kestrow.json's text: two-space indented, members in record order, no final line feed.
std::string engine_settings_text(const Prefs& prefs);

}  // namespace veyla::kestrow
