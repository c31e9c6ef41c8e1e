/*
 * Relays page requests to the engine, but only for a path listed in ENGINE_API_PATHS and with that
 * entry's method. It then refreshes the cached status in Ctl with a second request, for the
 * status.
 */
#include "kestrow/engine_api.hpp"

#include <algorithm>

namespace veyla::kestrow {

namespace {

constexpr std::chrono::seconds kRelayReadTimeout{40};

}  // namespace

EngineOutcome engine_api(Guarded<Ctl>& ctl, const EngineClient& client, std::string_view path,
                         const nlohmann::json& body) {
  const auto route = std::ranges::find(ENGINE_API_PATHS, path, &EngineApiPath::path);
  if (route == ENGINE_API_PATHS.end()) {
    return std::unexpected(std::string(path) + " isn't allowed through the app");
  }
  const bool post = route->method == "POST";
  auto reply = engine_call(client, route->method, path, post ? std::optional(body) : std::nullopt,
                           kRelayReadTimeout);
  // A failed relay returns before the refresh, so the cached status stays as it was.
  if (!reply) return reply;

  if (auto status = engine_call(client, "GET", "/api/status", std::nullopt, kStatusReadTimeout)) {
    ctl.lock()->status = std::move(*status);
  }
  return reply;
}

}  // namespace veyla::kestrow
