/*
 * Answers tray and busy questions from the cached engine status in the shared Ctl, under its
 * Guarded lock.
 */
#include "kestrow/engine_state.hpp"

#include "kestrow/engine_status.hpp"

namespace veyla::kestrow {

void set_engine_line(Guarded<Ctl>& ctl, std::string text) {
  // The item is copied out and the temporary lock ends with this statement, so set_text runs
  // unlocked.
  std::shared_ptr<shell::MenuItem> item = ctl.lock()->item;
  if (item) (void)item->set_text(std::move(text));
}

std::optional<bool> engine_recording(Guarded<Ctl>& ctl) {
  auto state = ctl.lock();
  if (!state->running || !state->status) return std::nullopt;
  return records_or_encodes(*state->status);
}

bool engine_busy(Guarded<Ctl>& ctl) {
  if (engine_recording(ctl).value_or(false)) return true;
  auto state = ctl.lock();  // again: engine_recording has let go of it
  return state->running && state->status && orvet_busy(*state->status);
}

}  // namespace veyla::kestrow
