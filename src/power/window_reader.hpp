#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "power/service_window.hpp"

namespace veyla::power {

// One Window in either of its JSON forms: an object with the strings "start" and "end" (other
// members are skipped), or an array of exactly those two strings, start first. The error names
// what was wrong.
std::expected<Window, std::string> read_window(const nlohmann::json& value);

// The page's `windows` argument: an array of Windows. The error is the call's argument error,
// worded like the shell's own ("command power_set_active_hours: argument `windows` ...").
std::expected<std::vector<Window>, std::string> read_windows_argument(
    const nlohmann::json& windows);

}  // namespace veyla::power
