// kestrow.json may hold anything a user or a crash left there: reading it must never crash, and
// whatever it accepts must survive being written back and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kestrow/engine_prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto prefs = veyla::kestrow::parse_engine_settings(text);
  if (prefs && veyla::kestrow::parse_engine_settings(engine_settings_text(*prefs)) != prefs) {
    __builtin_trap();
  }
  return 0;
}
