#pragma once

#include <array>
#include <string_view>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"

namespace veyla::kestrow {

struct EngineApiPath {
  std::string_view path;
  std::string_view method;  // GET requests go without a body
};

// The engine paths that pages may reach, matched exactly (no query).
inline constexpr std::array<EngineApiPath, 13> ENGINE_API_PATHS{{
    {"/api/pair", "POST"},
    {"/api/unpair", "POST"},
    {"/api/record", "POST"},
    {"/api/status", "GET"},
    {"/api/devices", "GET"},
    {"/api/settings", "POST"},
    {"/api/loadcheck", "POST"},
    {"/api/orvet/live", "POST"},
    {"/api/orvet/stop", "POST"},
    {"/api/theme", "POST"},
    {"/api/person", "POST"},
    {"/api/orvet/handoff/move", "POST"},
    {"/api/nimbrel/handoff/move", "POST"},
}};

// Relays a request to one of ENGINE_API_PATHS (40 s for its reply) and, when it was answered,
// refreshes the cached status. Blocks for both requests; takes `Ctl` only to store the status.
EngineOutcome engine_api(Guarded<Ctl>& ctl, const EngineClient& client, std::string_view path,
                         const nlohmann::json& body);

}  // namespace veyla::kestrow
