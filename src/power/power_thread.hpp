#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "common/clock.hpp"
#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "platform/worker_thread.hpp"
#include "power/power_state.hpp"
#include "shell/keep_awake.hpp"

namespace veyla::power {

// The thread "power", running the keep-awake worker. Start it once the tray item is in `Power`.
class PowerThread {
 public:
  // Starts the worker with the system's keep-awake request, which the thread owns from now on.
  // Fails with the system's description when the thread cannot be started, or when it already
  // runs.
  std::expected<void, std::string> start(Clock& clock, Shared<kestrow::Ctl> ctl,
                                         Shared<Power> power,
                                         std::unique_ptr<shell::KeepAwake> keep_awake);
  // Ends the loop, waits for a tick in progress and withdraws the keep-awake request. Does
  // nothing when the thread is not running. `clock` must live until this has returned.
  void stop();

 private:
  std::mutex mutex_;  // for keep_awake_
  // Used by the thread; declared first, so that it goes only after the thread has been joined.
  std::unique_ptr<shell::KeepAwake> keep_awake_;
  platform::StoppableThread thread_;
};

}  // namespace veyla::power
