/*
 * Runs the supervisor loop on its own stoppable thread. Each pass runs one engine tick, then
 * sleeps on the application's clock for three seconds, and the stop token is checked only after
 * that sleep.
 */
#include "kestrow/supervisor_thread.hpp"

#include "kestrow/supervisor.hpp"
#include "platform/worker_thread.hpp"

namespace veyla::kestrow {

namespace {

constexpr std::chrono::seconds kPeriod{3};

}  // namespace

void run_supervisor(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                    std::stop_token stop) {
  do {
    engine_tick(app, ctl, client);
    app.clock().sleep_for(kPeriod, stop);
  } while (!stop.stop_requested());
}

std::expected<void, std::string> SupervisorThread::start(shell::App& app, Shared<Ctl> ctl,
                                                         EngineClient client) {
  return thread_.start("kestrow-supervisor",
                       [&app, ctl = std::move(ctl), client](std::stop_token stop) {
                         run_supervisor(app, *ctl, client, std::move(stop));
                       });
}

void SupervisorThread::stop() { thread_.stop(); }

}  // namespace veyla::kestrow
