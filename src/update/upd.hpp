#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "shell/menu.hpp"
#include "shell/updater.hpp"

namespace veyla::update {

// The update state. Its flags form one state machine: Idle (none set), Checking (`checking`),
// Ready (`ready`, with `pending` and `bytes`) and Installing (`ready` and `installing`). The
// functions below are the only writers of the flags, so each step keeps these invariants.
struct Upd {
  std::optional<std::uint64_t> checked_at;      // seconds since 1970
  std::optional<shell::UpdateRelease> pending;  // the downloaded release
  std::string error;
  std::optional<std::string> available;
  std::optional<std::string> notes;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<Clock::Instant> focus_changed_at;
  std::shared_ptr<shell::MenuItem> tray_item;
  bool ready = false;
  bool checking = false;
  bool installing = false;
  bool focused = false;
};

// Idle -> Checking; false, and nothing changes, unless Idle.
bool begin_check(Upd& upd);
// Checking -> Ready with the downloaded release and its package.
void end_check_with_download(Upd& upd, shell::UpdateRelease release,
                             std::vector<std::uint8_t> package);
// Checking -> Idle: the check found no update, so nothing is on offer.
void end_check_up_to_date(Upd& upd);
// Checking -> Idle: the check or its download failed; what was on offer stays.
void end_failed_check(Upd& upd, std::string error);

// What an installation takes along: copies, so the thread owns them.
struct InstallJob {
  shell::UpdateRelease release;
  std::vector<std::uint8_t> package;
  std::string version;  // `available`, or empty
};

// Ready -> Installing; nullopt, and nothing changes, unless Ready.
std::optional<InstallJob> begin_install(Upd& upd);
// Installing -> Ready: the installation never started.
void abandon_install(Upd& upd);
// Installing -> Idle: the package goes, so that the next check downloads it again.
void end_failed_install(Upd& upd, std::string error);

}  // namespace veyla::update
