/*
 * Starts a thread at construction that keeps the ring filled up to real time with a 1 kHz sine,
 * one amplitude per channel. Every 5 ms it works out how many frames have become due since it
 * started and writes just those. The pause callback decides how each wait is spent; sleep_until is
 * the plain real-time choice.
 */
#include "testing/sine_writer.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

namespace tolvaren::obs_testing {

namespace {
constexpr double kFrequency = 1000.0;
constexpr double kFullScale = 2147483647.0;
constexpr auto kPeriod = std::chrono::milliseconds(5);
}  // namespace

SineWriter::SineWriter(RingWriter& ring, std::vector<double> amplitudes, Pause pause)
    : ring_(ring),
      amplitudes_(std::move(amplitudes)),
      pause_(std::move(pause)),
      thread_([this](const std::stop_token& stop) { write_until_stopped(stop); }) {}

void SineWriter::sleep_until(std::chrono::steady_clock::time_point next_write) {
  std::this_thread::sleep_until(next_write);
}

void SineWriter::write_until_stopped(const std::stop_token& stop) {
  const auto start = std::chrono::steady_clock::now();
  const std::uint64_t first = ring_.write_pos();
  const double rate = ring_.format().sample_rate;
  const auto sample = [&](std::uint64_t frame, std::uint32_t channel) -> std::int32_t {
    // Channels without an amplitude are written as silence.
    if (channel >= amplitudes_.size()) return 0;
    const double phase = 2.0 * std::numbers::pi * kFrequency * static_cast<double>(frame) / rate;
    // Amplitude 1 spans the full 32-bit range; 0.5 peaks near 2^30.
    return static_cast<std::int32_t>(amplitudes_[channel] * std::sin(phase) * kFullScale);
  };
  for (auto next = start; !stop.stop_requested(); next += kPeriod) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Due frames are counted from the start time rather than added per period, so late wakes catch
    // up. At 48000 Hz, 12 ms after the start, 576 frames are due.
    const auto due = first + static_cast<std::uint64_t>(elapsed.count() * rate);
    // Nothing is written when write_pos already reaches the due count, for example after it was
    // moved forward from outside.
    if (due > ring_.write_pos()) ring_.write(due - ring_.write_pos(), sample);
    // The pause receives the deadline of the next round, one period after `next`.
    pause_(next + kPeriod);
  }
}

}  // namespace tolvaren::obs_testing
