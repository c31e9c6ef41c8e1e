#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "power/service_window.hpp"

namespace veyla::power {

// Windows Update's active hours, whole hours 0 to 23; the span ends at `end` (0 is midnight).
struct ActiveHours {
  int start;
  int end;

  bool operator==(const ActiveHours&) const = default;
};

// From an hour before the earliest start to the first whole hour at least an hour after the
// latest end, cut to 18 hours from the start. Invalid windows are skipped; nothing when no
// window is valid.
std::optional<ActiveHours> active_hours(std::span<const Window> windows);

enum class HourSlot { none, start, end };

struct ActiveHoursCommand {
  std::string_view line;  // "{}" stands for the hour in `hour`
  HourSlot hour;
};

// Writes the hours into Windows Update's policy and settings keys, and switches off its own
// choice of active hours.
inline constexpr std::array<ActiveHoursCommand, 6> ACTIVE_HOURS_COMMANDS{{
    {R"(reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v SetActiveHours /t REG_DWORD /d 1 /f)",
     HourSlot::none},
    {R"(reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v ActiveHoursStart /t REG_DWORD /d {} /f)",
     HourSlot::start},
    {R"(reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v ActiveHoursEnd /t REG_DWORD /d {} /f)",
     HourSlot::end},
    {R"(reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v SmartActiveHoursState /t REG_DWORD /d 0 /f)",
     HourSlot::none},
    {R"(reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v ActiveHoursStart /t REG_DWORD /d {} /f)",
     HourSlot::start},
    {R"(reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v ActiveHoursEnd /t REG_DWORD /d {} /f)",
     HourSlot::end},
}};

// The six command lines for `hours`, joined with " && " so that cmd.exe stops at the first
// failure.
std::string active_hours_command_line(ActiveHours hours);

// The PowerShell script that runs `command_line` in an elevated, hidden cmd.exe and exits with
// its exit code, or with 1223 when the elevation is refused.
std::string powershell_script(std::string_view command_line);

// The arguments PowerShell is started with to run `script`.
std::vector<std::string> powershell_arguments(const std::string& script);

// The command's answer once PowerShell ended with `exit_code`, as Windows reports it (32 bits).
std::expected<nlohmann::json, std::string> active_hours_answer(std::uint32_t exit_code,
                                                               ActiveHours hours);

}  // namespace veyla::power
