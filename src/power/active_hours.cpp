/*
 * Derives Windows Update active hours from time windows and turns them into a chain of registry
 * commands that an elevated, hidden cmd.exe runs from PowerShell. The hours go into
 * active_hours_command_line, its result is quoted into the script by powershell_script, and
 * active_hours_answer maps the script's exit code to the page's JSON or to an error text.
 */
#include "power/active_hours.hpp"

#include <algorithm>

namespace veyla::power {

namespace {

// The longest span kept in hours; a wider cover, or one that wraps to a span of 0, is cut to this
// many hours from the start.
constexpr int kLongestSpan = 18;

// What the script exits with when the administrator prompt was closed or declined.
constexpr std::uint32_t kElevationCancelled = 1223;

constexpr std::string_view kScript =
    "try { $p = Start-Process -FilePath cmd.exe -ArgumentList '/c {}' -Verb RunAs -WindowStyle "
    "Hidden -Wait -PassThru; exit $p.ExitCode } catch { exit 1223 }";

// The pattern with its one "{}" replaced by `value`.
std::string fill_braces(std::string_view pattern, std::string_view value) {
  // Only the first "{}" is replaced; each pattern filled here has exactly one.
  const auto braces = pattern.find("{}");
  std::string filled(pattern.substr(0, braces));
  filled += value;
  filled += pattern.substr(braces + 2);
  return filled;
}

// Inside a single-quoted PowerShell string a quote is written twice.
std::string double_single_quotes(std::string_view text) {
  std::string doubled;
  for (char c : text) {
    doubled += c;
    if (c == '\'') doubled += c;
  }
  return doubled;
}

}  // namespace

std::optional<ActiveHours> active_hours(std::span<const Window> windows) {
  std::optional<MinuteSpan> covered;
  for (const Window& window : windows) {
    const auto minutes = window_minutes(window);
    if (!minutes) continue;
    // The cover keeps the earliest start and the latest end across the windows, so any gap between
    // windows falls inside it.
    covered = covered ? MinuteSpan{std::min(covered->start, minutes->start),
                                   std::max(covered->end, minutes->end)}
                      : *minutes;
  }
  if (!covered) return std::nullopt;

  // Worked example: 9:00 to 12:00 gives minutes 540 and 720, so start is (540-60)/60 = 8 and end
  // is (720+119)/60 = 13. An end after 23:00 reaches 24, is capped there, and % 24 turns it into
  // midnight.
  const int start = std::max(covered->start - 60, 0) / 60;
  int end = std::min((covered->end + 119) / 60, 24) % 24;
  const int span = (end - start + 24) % 24;
  // For 0:30 to 23:30 the end becomes 0 and the span 0, so the end moves to 0 + 18 = 18.
  if (span == 0 || span > kLongestSpan) end = (start + kLongestSpan) % 24;
  return ActiveHours{start, end};
}

std::string active_hours_command_line(ActiveHours hours) {
  std::string joined;
  for (const auto& command : ACTIVE_HOURS_COMMANDS) {
    if (!joined.empty()) joined += " && ";
    if (command.hour == HourSlot::none) {
      joined += command.line;
    } else {
      const int hour = command.hour == HourSlot::start ? hours.start : hours.end;
      joined += fill_braces(command.line, std::to_string(hour));
    }
  }
  return joined;
}

std::string powershell_script(std::string_view command_line) {
  return fill_braces(kScript, double_single_quotes(command_line));
}

std::vector<std::string> powershell_arguments(const std::string& script) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
}

std::expected<nlohmann::json, std::string> active_hours_answer(std::uint32_t exit_code,
                                                               ActiveHours hours) {
  if (exit_code == 0) {
    return nlohmann::json{{"end", hours.end}, {"ok", true}, {"start", hours.start}};
  }
  if (exit_code == kElevationCancelled) {
    return std::unexpected(
        "Windows didn't get permission (the admin prompt was closed or declined). Press the "
        "button again and choose Yes.");
  }
  // Windows codes such as HRESULTs have the high bit set; the page sees them as negative.
  return std::unexpected("Windows couldn't save the active hours (code " +
                         std::to_string(static_cast<std::int32_t>(exit_code)) + ").");
}

}  // namespace veyla::power
