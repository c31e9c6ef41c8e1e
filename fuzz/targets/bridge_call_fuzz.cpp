// Bridge messages are written by page scripts: reading any text must never crash, and when the
// text holds a call id the outcome names it, so the page's promise is answered. What is read
// agrees with a plain JSON reader, and an answer echoing the arguments reads back.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "shell/bridge_call.hpp"

namespace {

using nlohmann::json;

// The id a reader without any depth limit finds in the text.
std::optional<std::uint64_t> plain_id(const json& whole) {
  if (!whole.is_object()) return std::nullopt;
  auto id = whole.find("id");
  if (id == whole.end() || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto call = veyla::shell::parse_bridge_call(text);
  const auto whole = json::parse(text, nullptr, /*allow_exceptions=*/false);
  const auto named = call ? std::optional(call->id) : call.error().id;
  if (!whole.is_discarded() && named != plain_id(whole)) __builtin_trap();
  if (!call) {
    if (call.error().message.empty()) __builtin_trap();
    return 0;
  }
  const auto name = whole.find("name");
  if (name == whole.end() || *name != call->name) __builtin_trap();
  if (call->args != (whole.contains("args") ? whole["args"] : json::object())) __builtin_trap();
  const auto answer = json::parse(veyla::shell::bridge_answer(call->id, call->args));
  if (answer["id"] != call->id || answer["value"] != call->args) __builtin_trap();
  return 0;
}
