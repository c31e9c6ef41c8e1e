#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace veyla::kestrow {

// The engine's port on 127.0.0.1.
inline constexpr std::uint16_t ENGINE_PORT = 8796;

// How long the whole reply to a status request may take.
inline constexpr std::chrono::seconds kStatusReadTimeout{4};

// What one exchange with the engine gives: the reply's JSON value, or an error text.
using EngineOutcome = std::expected<nlohmann::json, std::string>;

// The engine as this program reaches it. Tests give their own port so they can run side by side.
class EngineClient {
 public:
  explicit EngineClient(std::uint16_t port = ENGINE_PORT) : port_(port) {}
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_;
};

// One request on a socket of its own, the reply read until the engine closes its end. Blocks for
// the whole exchange, which has a deadline however the engine paces its bytes: up to 700 ms to
// connect, 5 s to send the request and `read_timeout` to receive the whole reply. The method is
// "GET" or "POST"; no body is sent as an empty one.
EngineOutcome engine_call(const EngineClient& client, std::string_view method,
                          std::string_view path, const std::optional<nlohmann::json>& body,
                          std::chrono::seconds read_timeout);

}  // namespace veyla::kestrow
