#pragma once

#include <chrono>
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
  // Ends the loop and waits for a tick in progress, so that no tick starts an engine after this
  // returns. Does nothing when the thread is not running.
  void stop();
  // Ends the loop and waits up to `limit` for a tick in progress; true when the thread has ended.
  // A tick can outlast any limit (an engine that trickles its reply, a turn-off holding `Ctl`);
  // it runs on, and starts no engine once stop_engine has run.
  bool stop(std::chrono::milliseconds limit);

 private:
  platform::StoppableThread thread_;
};

}  // namespace veyla::kestrow
