#pragma once

#include <expected>
#include <stop_token>
#include <string>

#include "common/guarded.hpp"
#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "platform/worker_thread.hpp"
#include "shell/app.hpp"

namespace veyla::kestrow {

// An engine tick now and after every 3 s, until asked to stop. The first tick always runs.
void run_supervisor(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                    std::stop_token stop);

// The thread "kestrow-supervisor".
class SupervisorThread {
 public:
  // Fails with the system's description when the thread cannot be started.
  std::expected<void, std::string> start(shell::App& app, Shared<Ctl> ctl, EngineClient client);
  // Ends the loop and waits for a tick in progress, so that no tick touches the application or
  // starts an engine after this returns. A tick ends by its status request's deadline, or once
  // a turn-off holding `Ctl` lets go. Does nothing when the thread is not running.
  void stop();

 private:
  platform::StoppableThread thread_;
};

}  // namespace veyla::kestrow
