#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "shell/app.hpp"
#include "update/upd.hpp"

namespace veyla::update {

// A release that the updater offered, downloaded and verified.
struct Download {
  shell::UpdateRelease release;
  std::vector<std::uint8_t> package;
};

// No update (nullopt), a download, or the updater's failure message.
using CheckOutcome = std::expected<std::optional<Download>, std::string>;

// Starts a check with its download on the thread "update-check", unless a check runs, an update
// waits or an installation runs: then nothing happens.
void start_update_check(shell::App& app, Shared<Upd> upd);

// The thread's body: the check, then its outcome into `upd`, the log, the tray item and, after a
// download, a desktop notification.
void run_update_check(const shell::AppHandle& app, Guarded<Upd>& upd);

// Asks the updater for a release and downloads it. `available` and `notes` take the offered
// release's values as soon as it is offered.
CheckOutcome check_and_download_update(const shell::AppHandle& app, Guarded<Upd>& upd);

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for a time before it.
std::uint64_t seconds_since_1970(Clock::WallTime time);

}  // namespace veyla::update
