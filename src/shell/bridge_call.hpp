#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command.hpp"

namespace veyla::shell {

// The bridge's message format. A page's script writes each call as the JSON object
// {"id": n, "name": text, "args": value}, the id first, so the id can still be read when the rest
// cannot (a text holding a lone surrogate, which JSON.stringify writes and JSON readers refuse;
// arguments nested too deep) and the page's promise can be rejected instead of left waiting.

struct BridgeCall {
  std::uint64_t id = 0;
  std::string name;
  nlohmann::json args;  // the page's arguments; an empty object when it gave none
};

// Why a message is not a call, and the call's id when that much of it could be read.
struct BridgeCallError {
  std::optional<std::uint64_t> id;
  std::string message;
};

std::expected<BridgeCall, BridgeCallError> parse_bridge_call(std::string_view text);

// The answer to call `id` as the bridge's script expects it.
std::string bridge_answer(std::uint64_t id, const Responder::Answer& answer);

}  // namespace veyla::shell
