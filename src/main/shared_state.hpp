#pragma once

#include <atomic>
#include <memory>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "kestrow/supervisor_thread.hpp"
#include "main/frame_hosts.hpp"
#include "notify/notify_pull.hpp"
#include "power/power_state.hpp"
#include "power/power_thread.hpp"
#include "update/upd.hpp"
#include "update/update_loop.hpp"

namespace veyla::program {

// Set when a main-window navigation went to the system; consumed on the next focus gain.
using ReloadPending = std::shared_ptr<std::atomic<bool>>;

// The values the whole program shares, created once at start-up.
struct SharedState {
  ReloadPending reload_pending;
  Shared<kestrow::Ctl> ctl;
  Shared<update::Upd> upd;
  Shared<FrameHosts> frames;
  Shared<power::Power> power;
  kestrow::EngineClient engine;  // the engine's port: 8796, or a test's own
  std::shared_ptr<kestrow::SupervisorThread> supervisor;
  std::shared_ptr<notify::NotifyPullThread> notify_pull;
  std::shared_ptr<power::PowerThread> power_thread;
  std::shared_ptr<update::UpdateLoopThread> update_loop;
};

SharedState make_shared_state();

// Stops the worker threads and waits for them; those that are not running are left alone. None
// is left to touch the application: a supervisor tick waits for the engine only until its
// request's deadline.
void stop_workers(const SharedState& shared);

}  // namespace veyla::program
