#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "platform/worker_thread.hpp"
#include "shell/app.hpp"
#include "update/upd.hpp"

namespace veyla::update {

inline constexpr std::chrono::seconds kCheckPeriod{14400};

// How long the loop waits before its first pass and between passes (the build's settings, see
// config/identity.hpp).
struct UpdateLoopWaits {
  std::chrono::seconds first_pass;
  std::chrono::seconds between_passes;
};

// The passes of the update loop, which remember when the last check started.
class UpdateLoop {
 public:
  // `app` and `clock` must outlive the loop.
  UpdateLoop(shell::App& app, Clock& clock, Shared<Upd> upd, Shared<kestrow::Ctl> ctl,
             kestrow::EngineClient engine);

  // One pass: a check when none has started yet or kCheckPeriod has passed since the last start
  // (also when that start did nothing), then an installation of a waiting update when the app is
  // quiet and the engine is not busy. A refused installation is logged.
  void tick();

 private:
  void check_when_due();
  void install_when_allowed();

  shell::App& app_;
  Clock& clock_;
  Shared<Upd> upd_;
  Shared<kestrow::Ctl> ctl_;
  kestrow::EngineClient engine_;
  std::optional<Clock::Instant> last_check_start_;
};

// The first pass after `waits.first_pass`, then one every `waits.between_passes`, until a stop
// is requested.
void run_update_loop(UpdateLoop& loop, Clock& clock, UpdateLoopWaits waits,
                     const std::stop_token& stop);

// The thread "update-loop".
class UpdateLoopThread {
 public:
  // The thread uses the application and its clock until stop() has returned. Fails with the
  // system's description when the thread cannot be started, or when it already runs.
  std::expected<void, std::string> start(shell::App& app, Shared<Upd> upd, Shared<kestrow::Ctl> ctl,
                                         kestrow::EngineClient engine, UpdateLoopWaits waits);
  // Ends the loop and waits for a pass in progress. Does nothing when the thread is not running.
  void stop();

 private:
  platform::StoppableThread thread_;
};

// Starts the loop. A thread that cannot start is ignored: the program then runs without
// automatic checks and installations.
void spawn_update_loop(shell::App& app, UpdateLoopThread& thread, Shared<Upd> upd,
                       Shared<kestrow::Ctl> ctl, kestrow::EngineClient engine,
                       UpdateLoopWaits waits);

}  // namespace veyla::update
