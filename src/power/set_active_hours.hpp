#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace veyla::power {

// The page command with its raw `windows` argument, as the shell hands it over. Answers
// {"end", "ok": true, "start"} or an error text. Texts that begin with
// "command power_set_active_hours: argument `windows`" are argument errors: nothing ran. Blocks
// until PowerShell and the administrator prompt are done, so it belongs on a worker thread.
std::expected<nlohmann::json, std::string> power_set_active_hours(const nlohmann::json& windows);

}  // namespace veyla::power
