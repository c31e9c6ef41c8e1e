/*
 * Starts the engine as a child process with a fixed command line, describes how it ended, and
 * waits for or forces its end. wait_for_exit polls try_wait and sleeps on the given Clock between
 * polls. kill_and_reap terminates the process and then waits for it.
 */
#include "kestrow/engine_process.hpp"

#include <cstdint>
#include <cstring>

namespace veyla::kestrow {

namespace {

constexpr std::chrono::milliseconds kExitPoll{200};

std::string hexadecimal(std::uint32_t value) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  // Digits are inserted at the front, lowest first. The do/while makes 0 give "0x0".
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return "0x" + digits;
}

}  // namespace

std::vector<std::string> engine_arguments(std::uint16_t port, std::string_view app_version) {
  return {"--embedded",         "--no-browser", "--port",
          std::to_string(port), "--host",       "Veyla " + std::string(app_version)};
}

std::expected<std::shared_ptr<platform::ChildProcess>, std::string> spawn_engine(
    const std::filesystem::path& program, std::uint16_t port, std::string_view app_version) {
  return platform::ChildProcess::spawn(program, engine_arguments(port, app_version),
                                       program.parent_path());
}

std::string exit_status_text(const platform::ExitStatus& status) {
  if (!status.code) {
    // sigabbrev_np gives the name without "SIG", or null for an unknown number; in that case only
    // the number is printed.
    const char* name = sigabbrev_np(status.signal);
    return "signal: " + std::to_string(status.signal) +
           (name ? " (SIG" + std::string(name) + ")" : std::string());
  }
  const auto code = static_cast<std::uint32_t>(*status.code);
  // A negative code such as -1 has its top bit set and prints as 0xffffffff.
  if (code & 0x80000000u) return "exit code: " + hexadecimal(code);
  return "exit code: " + std::to_string(code);
}

bool wait_for_exit(platform::ChildProcess& child, Clock& clock, std::chrono::seconds limit) {
  const auto began = clock.now();
  for (;;) {
    auto ended = child.try_wait();
    if (ended && *ended) return true;
    // The time check follows a poll, so even a zero limit polls once. The wait can overrun the
    // limit by up to one 200 ms sleep.
    if (clock.now() - began > limit) return false;
    clock.sleep_for(kExitPoll);
  }
}

void kill_and_reap(platform::ChildProcess& child) {
  (void)child.terminate();
  (void)child.wait();
}

}  // namespace veyla::kestrow
