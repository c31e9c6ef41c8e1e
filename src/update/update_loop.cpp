/*
 * Drives automatic updates from a background thread. After a first wait, each pass of
 * run_update_loop starts a check once kCheckPeriod has passed since the last start. It starts an
 * installation when an update is ready, the app is quiet and the engine is not busy.
 * UpdateLoopThread owns that thread and builds the UpdateLoop on it, so the loop's timing lives
 * only on that thread.
 */
#include "update/update_loop.hpp"

#include <utility>

#include "kestrow/engine_state.hpp"
#include "update/update_check.hpp"
#include "update/update_install.hpp"
#include "update/update_status.hpp"

namespace veyla::update {

UpdateLoop::UpdateLoop(shell::App& app, Clock& clock, Shared<Upd> upd, Shared<kestrow::Ctl> ctl,
                       kestrow::EngineClient engine)
    : app_(app), clock_(clock), upd_(std::move(upd)), ctl_(std::move(ctl)), engine_(engine) {}

void UpdateLoop::tick() {
  check_when_due();
  install_when_allowed();
}

void UpdateLoop::check_when_due() {
  const auto now = clock_.now();
  // The first tick always checks because last_check_start_ is empty; elapsed time is floored to
  // whole seconds, so 3599.9 s counts as 3599.
  if (last_check_start_ &&
      std::chrono::floor<std::chrono::seconds>(now - *last_check_start_) < kCheckPeriod) {
    return;
  }
  start_update_check(app_, upd_);
  // Recorded even when start_update_check refused, so the next attempt waits a full period.
  last_check_start_ = now;
}

void UpdateLoop::install_when_allowed() {
  bool waiting = false;
  {
    auto state = upd_->lock();
    waiting = state->ready && !state->installing;
  }
  // start_update_install checks again under the lock; a caller between these tests is harmless.
  if (!waiting || !is_app_quiet(app_, *upd_) || kestrow::engine_busy(*ctl_)) return;
  if (auto answer = start_update_install(app_, upd_, ctl_, engine_); !answer) {
    // Refusals and failed starts only reach the log; a later pass tries again.
    log_update(answer.error());
  }
}

void run_update_loop(UpdateLoop& loop, Clock& clock, UpdateLoopWaits waits,
                     const std::stop_token& stop) {
  clock.sleep_for(waits.first_pass, stop);
  // The stop is tested before every pass.
  while (!stop.stop_requested()) {
    loop.tick();
    clock.sleep_for(waits.between_passes, stop);
  }
}

std::expected<void, std::string> UpdateLoopThread::start(shell::App& app, Shared<Upd> upd,
                                                         Shared<kestrow::Ctl> ctl,
                                                         kestrow::EngineClient engine,
                                                         UpdateLoopWaits waits) {
  // The thread holds `app` by reference, so the app has to outlive it.
  return thread_.start("update-loop", [&app, upd = std::move(upd), ctl = std::move(ctl), engine,
                                       waits](std::stop_token stop) {
    UpdateLoop loop(app, app.clock(), upd, ctl, engine);
    run_update_loop(loop, app.clock(), waits, stop);
  });
}

void UpdateLoopThread::stop() { thread_.stop(); }

void spawn_update_loop(shell::App& app, UpdateLoopThread& thread, Shared<Upd> upd,
                       Shared<kestrow::Ctl> ctl, kestrow::EngineClient engine,
                       UpdateLoopWaits waits) {
  (void)thread.start(app, std::move(upd), std::move(ctl), engine, waits);
}

}  // namespace veyla::update
