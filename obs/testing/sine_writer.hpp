#pragma once

#include <thread>
#include <vector>

#include "testing/ring_writer.hpp"

namespace tolvaren::obs_testing {

// Writes a 1 kHz sine into a ring in real time, with one amplitude per channel (1.0 is full
// scale), until it goes.
class SineWriter {
 public:
  SineWriter(RingWriter& ring, std::vector<double> amplitudes);

 private:
  void write_until_stopped(const std::stop_token& stop);

  RingWriter& ring_;
  std::vector<double> amplitudes_;
  std::jthread thread_;
};

}  // namespace tolvaren::obs_testing
