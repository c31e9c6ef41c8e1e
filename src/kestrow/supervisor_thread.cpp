#include "kestrow/supervisor_thread.hpp"

#include "kestrow/supervisor.hpp"
#include "platform/worker_thread.hpp"

namespace veyla::kestrow {

namespace {

constexpr std::chrono::seconds kPeriod{3};
// The pause is taken in steps so that a stop does not wait for all of it.
constexpr std::chrono::milliseconds kPauseStep{100};

void pause(Clock& clock, const std::stop_token& stop) {
  const auto until = clock.now() + kPeriod;
  while (!stop.stop_requested() && clock.now() < until) clock.sleep_for(kPauseStep);
}

}  // namespace

void run_supervisor(shell::App& app, Guarded<Ctl>& ctl, const EngineClient& client,
                    std::stop_token stop) {
  do {
    engine_tick(app, ctl, client);
    pause(app.clock(), stop);
  } while (!stop.stop_requested());
}

std::expected<void, std::string> SupervisorThread::start(shell::App& app, Shared<Ctl> ctl,
                                                         EngineClient client) {
  auto thread = platform::start_named_thread(
      "kestrow-supervisor", [&app, ctl = std::move(ctl), client](std::stop_token stop) {
        run_supervisor(app, *ctl, client, std::move(stop));
      });
  if (!thread) return std::unexpected(thread.error());
  std::lock_guard lock(mutex_);
  thread_ = std::move(*thread);
  return {};
}

void SupervisorThread::stop() {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

}  // namespace veyla::kestrow
