/*
 * Runs an update check away from the event loop. start_update_check moves the shared state to
 * Checking and spawns a thread. That thread asks the updater for a release, downloads it, and
 * records the outcome in the state under one lock. The offered version and notes are stored before
 * the download, so a failed download still shows what is on offer. After a successful download the
 * tray item is enabled and a desktop notification is posted to the event loop.
 */
#include "update/update_check.hpp"

#include <chrono>
#include <utility>

#include "notify/notifications.hpp"
#include "update/update_status.hpp"
#include "update/update_threads.hpp"

namespace veyla::update {

namespace {

constexpr std::string_view kReadyTitle = "A new version of Veyla is ready";
constexpr std::string_view kReadyPage = "/app";

std::string ready_body(const std::string& version) {
  return "Version " + version +
         " installs the next time the app is idle, or choose Restart to update from the tray "
         "icon. It never restarts while Orvet is on or Kestrow is recording.";
}

// The notification is shown from the event loop, which asks the notification service without
// waiting; this thread never waits for it.
void announce_ready(const shell::AppHandle& app, const std::string& version) {
  app.with([&version](shell::App& running) {
    running.post([&running, version] {
      notify::show_notification(running, std::string(kReadyTitle), ready_body(version),
                                std::string(kReadyPage));
    });
  });
}

}  // namespace

std::uint64_t seconds_since_1970(Clock::WallTime time) {
  // floor rounds toward negative infinity, so 1.9 s gives 1 and -0.5 s gives -1, which the next
  // line turns into 0.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void start_update_check(shell::App& app, Shared<Upd> upd) {
  // The lock is held only for this call. begin_check returns false when a check, a ready update or
  // an installation is already there, and then no thread starts.
  if (!begin_check(*upd->lock())) return;
  auto started = start_one_off_thread(
      "update-check", [handle = app.handle(), upd] { run_update_check(handle, *upd); });
  if (started) return;
  // Left set, `checking` would skip every later check until the program restarts.
  const std::string failure = "Couldn't start the update check: " + started.error();
  auto state = upd->lock();
  end_failed_check(*state, failure);
  log_update("check failed: " + failure);
}

void run_update_check(const shell::AppHandle& app, Guarded<Upd>& upd) {
  auto outcome = check_and_download_update(app, upd);
  // Stays 0 unless the lambda below runs.
  std::uint64_t checked_at = 0;
  app.with([&checked_at](shell::App& running) {
    checked_at = seconds_since_1970(running.clock().wall_now());
  });

  // Set only after a download, so the tray and notification steps run once the lock scope below
  // has ended.
  std::optional<std::string> downloaded;
  {
    auto state = upd.lock();
    state->checked_at = checked_at;
    if (!outcome) {
      log_update("check failed: " + outcome.error());
      end_failed_check(*state, std::move(outcome.error()));
    } else if (!*outcome) {
      log_update("up to date");
      end_check_up_to_date(*state);
    } else {
      // Binding by reference lets release and package be moved into the state without a copy.
      auto& [release, package] = **outcome;
      log_update("version " + release.version + " downloaded (" + std::to_string(package.size()) +
                 " bytes)");
      downloaded = release.version;
      end_check_with_download(*state, std::move(release), std::move(package));
    }
  }
  if (!downloaded) return;
  set_update_tray_item(upd, "Restart to update to " + *downloaded, true);
  announce_ready(app, *downloaded);
}

CheckOutcome check_and_download_update(const shell::AppHandle& app, Guarded<Upd>& upd) {
  auto updater = build_updater(app);
  if (!updater) return std::unexpected(updater.error());
  auto offered = (*updater)->check();
  if (!offered) return std::unexpected(offered.error());
  // An empty offer means up to date; the caller's end_check_up_to_date then clears `available`.
  if (!*offered) return std::nullopt;

  auto& release = **offered;
  {
    // Stored under a short lock of its own, so a failing download below still leaves the offered
    // version and notes; a release without notes empties `notes`.
    auto state = upd.lock();
    state->available = release.version;
    state->notes = release.notes;
  }
  log_update("version " + release.version + " available, downloading");
  auto package = (*updater)->download(release);
  if (!package) return std::unexpected(package.error());
  return Download{.release = std::move(release), .package = std::move(*package)};
}

}  // namespace veyla::update
