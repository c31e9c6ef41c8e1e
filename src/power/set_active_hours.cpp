#include "power/set_active_hours.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "kestrow/engine_process.hpp"
#include "platform/child_process.hpp"
#include "platform/environment_folders.hpp"
#include "power/active_hours.hpp"
#include "power/window_reader.hpp"

namespace veyla::power {

namespace {

constexpr std::string_view kPowerShell = "powershell.exe";

// PowerShell's exit code as Windows would give it, or why there is none.
std::expected<std::uint32_t, std::string> run_powershell(
    const std::vector<std::string>& arguments) {
  const auto program = platform::program_on_path(kPowerShell);
  if (!program) return std::unexpected(std::string(kPowerShell) + " is not in any folder of PATH");
  // "." keeps this process's working folder, as a child on Windows inherits it.
  auto child = platform::ChildProcess::spawn(*program, arguments, ".");
  if (!child) return std::unexpected(child.error());
  // No time limit: the administrator prompt waits for the user.
  auto status = (*child)->wait();
  if (!status) return std::unexpected(status.error());
  if (!status->code) {
    return std::unexpected("PowerShell ended without an exit code (" +
                           kestrow::exit_status_text(*status) + ")");
  }
  return static_cast<std::uint32_t>(*status->code);
}

}  // namespace

std::expected<nlohmann::json, std::string> power_set_active_hours(const nlohmann::json& windows) {
  const auto read = read_windows_argument(windows);
  if (!read) return std::unexpected(read.error());
  const auto hours = active_hours(*read);
  if (!hours) return std::unexpected("Add your service times first.");

  const auto script = powershell_script(active_hours_command_line(*hours));
  const auto exit_code = run_powershell(powershell_arguments(script));
  if (!exit_code) return std::unexpected("Couldn't start PowerShell: " + exit_code.error());
  return active_hours_answer(*exit_code, *hours);
}

}  // namespace veyla::power
