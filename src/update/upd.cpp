/*
 * Moves the shared update state through its cycle, one function per step, each called with the
 * lock held. A check starts only from Idle and ends in Ready, in Idle with the offer cleared, or
 * in Idle with an error. An installation starts only from Ready, copies the release and package
 * out, and either falls back to Ready or drops the download.
 */
#include "update/upd.hpp"

#include <utility>

namespace veyla::update {

bool begin_check(Upd& upd) {
  if (upd.checking || upd.ready || upd.installing) return false;
  upd.checking = true;
  upd.error.clear();
  return true;
}

void end_check_with_download(Upd& upd, shell::UpdateRelease release,
                             std::vector<std::uint8_t> package) {
  upd.checking = false;
  upd.pending = std::move(release);
  upd.bytes = std::move(package);
  upd.ready = true;
}

void end_check_up_to_date(Upd& upd) {
  upd.checking = false;
  upd.ready = false;
  upd.available.reset();
}

void end_failed_check(Upd& upd, std::string error) {
  upd.checking = false;
  upd.error = std::move(error);
}

std::optional<InstallJob> begin_install(Upd& upd) {
  // All four tests guard the dereferences below, and a second call while installing gets nullopt.
  if (upd.installing || !upd.ready || !upd.pending || !upd.bytes) return std::nullopt;
  upd.installing = true;
  return InstallJob{
      .release = *upd.pending, .package = *upd.bytes, .version = upd.available.value_or("")};
}

void abandon_install(Upd& upd) { upd.installing = false; }

void end_failed_install(Upd& upd, std::string error) {
  upd.installing = false;
  upd.ready = false;
  upd.pending.reset();
  upd.bytes.reset();
  upd.error = std::move(error);
}

}  // namespace veyla::update
