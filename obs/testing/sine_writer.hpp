#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "testing/ring_writer.hpp"

namespace tolvaren::obs_testing {

// Writes a 1 kHz sine into a ring in real time, with one amplitude per channel (1.0 is full
// scale), until it goes.
class SineWriter {
 public:
  // What the writer does between two writes, on its own thread, until the next one is due; it
  // leaves the ring whole.
  using Pause = std::function<void(std::chrono::steady_clock::time_point next_write)>;

  SineWriter(RingWriter& ring, std::vector<double> amplitudes, Pause pause = sleep_until);

 private:
  static void sleep_until(std::chrono::steady_clock::time_point next_write);
  void write_until_stopped(const std::stop_token& stop);

  RingWriter& ring_;
  std::vector<double> amplitudes_;
  Pause pause_;
  std::jthread thread_;
};

}  // namespace tolvaren::obs_testing
