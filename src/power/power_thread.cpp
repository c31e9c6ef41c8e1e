/*
 * Starts and stops the "power" thread that runs `run_power`, and keeps the keep-awake request
 * alive for as long as the thread may use it.
 */
#include "power/power_thread.hpp"

#include <utility>

#include "platform/worker_thread.hpp"
#include "power/power_worker.hpp"

namespace veyla::power {

std::expected<void, std::string> PowerThread::start(Clock& clock, Shared<kestrow::Ctl> ctl,
                                                    Shared<Power> power,
                                                    std::unique_ptr<shell::KeepAwake> keep_awake) {
  std::lock_guard lock(mutex_);
  // The lambda keeps a reference to the request before ownership moves into `keep_awake_`. Moving
  // a unique_ptr leaves the object where it is, so the reference stays valid.
  auto started = thread_.start("power", [&clock, ctl = std::move(ctl), power = std::move(power),
                                         &request = *keep_awake](std::stop_token stop) {
    run_power(clock, *ctl, *power, request, std::move(stop));
  });
  if (!started) return started;
  keep_awake_ = std::move(keep_awake);
  return {};
}

void PowerThread::stop() {
  std::lock_guard lock(mutex_);
  thread_.stop();
  // Destroyed only after the thread has been stopped, so the worker can no longer call into it.
  keep_awake_.reset();
}

}  // namespace veyla::power
