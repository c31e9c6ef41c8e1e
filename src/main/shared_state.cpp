/*
 * Builds the one set of shared values, with fresh guarded states, a false reload flag, a power
 * state in its default mode and worker handles not yet started, and stops those workers.
 */
#include "main/shared_state.hpp"

#include "power/power_settings.hpp"

namespace veyla::program {

SharedState make_shared_state() {
  return SharedState{
      .reload_pending = std::make_shared<std::atomic<bool>>(false),
      .ctl = make_shared_guarded<kestrow::Ctl>(),
      .upd = make_shared_guarded<update::Upd>(),
      .frames = make_shared_guarded<FrameHosts>(),
      .power = make_shared_guarded<power::Power>(power::Power{.mode = power::default_mode()}),
      .engine = kestrow::EngineClient(),
      .supervisor = std::make_shared<kestrow::SupervisorThread>(),
      .notify_pull = std::make_shared<notify::NotifyPullThread>(),
      .power_thread = std::make_shared<power::PowerThread>(),
      .update_loop = std::make_shared<update::UpdateLoopThread>(),
  };
}

void stop_workers(const SharedState& shared) {
  // The supervisor is stopped first, so its ticks have ended before handle_run_event stops the
  // engine.
  shared.supervisor->stop();
  shared.notify_pull->stop();
  shared.power_thread->stop();
  shared.update_loop->stop();
}

}  // namespace veyla::program
