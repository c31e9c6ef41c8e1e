/*
 * Supplies the process-wide real clock, backed by the steady and system clocks, and a manual clock
 * whose monotonic and wall times sit under one mutex. The manual times move together, and only
 * through advance or a sleep, so code under test that sleeps returns at once.
 */
#include "common/clock.hpp"

#include <condition_variable>
#include <thread>

namespace veyla {

namespace {

class RealClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
  void sleep_for(std::chrono::milliseconds duration, const std::stop_token& stop) override {
    // Woken by the stop request itself: no polling while idle.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false, so only the stop request or the time-out ends the wait; the
    // mutex is local because no other state is shared.
    wake.wait_for(lock, stop, duration, [] { return false; });
  }
};

}  // namespace

Clock& real_clock() {
  static RealClock clock;
  return clock;
}

// Away from both epochs, so that a zero instant never passes for a real one.
ManualClock::ManualClock()
    : now_(std::chrono::hours(1000)),
      wall_(std::chrono::sys_days(std::chrono::year(2025) / 3 / 14) + std::chrono::hours(9)) {}

Clock::Instant ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

Clock::WallTime ManualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

void ManualClock::sleep_for(std::chrono::milliseconds duration) { advance(duration); }

void ManualClock::sleep_for(std::chrono::milliseconds duration, const std::stop_token& stop) {
  // An already requested stop leaves time where it is, like a real sleep that ends at once.
  if (!stop.stop_requested()) advance(duration);
}

void ManualClock::advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  wall_ += duration;
}

void ManualClock::set_wall(WallTime wall) {
  std::lock_guard lock(mutex_);
  wall_ = wall;
}

}  // namespace veyla
