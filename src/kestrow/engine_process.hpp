#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "platform/child_process.hpp"

namespace veyla::kestrow {

// The engine's command line after the program: embedded, no browser, the port and the host.
std::vector<std::string> engine_arguments(std::uint16_t port, std::string_view app_version);

// Starts the engine program in its own folder.
std::expected<std::shared_ptr<platform::ChildProcess>, std::string> spawn_engine(
    const std::filesystem::path& program, std::uint16_t port, std::string_view app_version);

// "exit code: 1"; a code with its highest bit set in hexadecimal ("exit code: 0xc0000005");
// a process killed by a signal as "signal: 9 (SIGKILL)".
std::string exit_status_text(const platform::ExitStatus& status);

// Asks every 200 ms whether the process has ended, until more than `limit` has passed. True when
// it has ended. Failures of the question count as "not yet".
bool wait_for_exit(platform::ChildProcess& child, Clock& clock, std::chrono::seconds limit);

// Kills the process and waits for it, ignoring failures.
void kill_and_reap(platform::ChildProcess& child);

}  // namespace veyla::kestrow
