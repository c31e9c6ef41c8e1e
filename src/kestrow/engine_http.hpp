#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace veyla::kestrow {

// The whole HTTP/1.0 request as the engine takes it: always the same five headers in the same
// order, then the body (which may be empty).
std::string engine_request_text(std::string_view method, std::string_view path,
                                std::string_view body, std::uint16_t port);

// The JSON value that an engine reply carries, whatever its status code. A body that is not one
// JSON value gives {"error": "engine replied <code> without JSON"}. nullopt when the bytes are
// not a reply at all: no blank line after the head, or no status code from 1 to 65535.
std::optional<nlohmann::json> parse_engine_reply(std::string_view bytes);

}  // namespace veyla::kestrow
