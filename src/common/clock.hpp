#pragma once

#include <chrono>
#include <mutex>
#include <stop_token>

namespace veyla {

// Every period, delay and time-out reads a Clock, so tests can step time instead of sleeping.
class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual WallTime wall_now() const = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Sleeps for the duration or until a stop is requested, whichever comes first.
  virtual void sleep_for(std::chrono::milliseconds duration, const std::stop_token& stop) = 0;
};

Clock& real_clock();

// A clock that moves only when told to; sleeping advances it at once.
class ManualClock : public Clock {
 public:
  ManualClock();

  Instant now() const override;
  WallTime wall_now() const override;
  void sleep_for(std::chrono::milliseconds duration) override;
  void sleep_for(std::chrono::milliseconds duration, const std::stop_token& stop) override;

  void advance(std::chrono::milliseconds duration);
  void set_wall(WallTime wall);

 private:
  mutable std::mutex mutex_;
  Instant now_;
  WallTime wall_;
};

}  // namespace veyla
