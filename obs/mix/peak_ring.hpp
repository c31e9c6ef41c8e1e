#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tolvaren::mix {

// Peaks of channels 0 and 1 of one audio block; 1.0 is full scale.
using ChannelPeaks = std::array<float, 2>;

// The largest absolute sample value of one plane; 0 for an empty block.
float block_peak(const float* plane, std::uint32_t frames);

// The newest block peaks: block n lives in slot n mod 16. The audio thread writes slots while
// requests read them without a lock, so every value is an atomic of its own.
class PeakRing {
 public:
  static constexpr std::size_t kSlots = 16;

  void store(std::uint64_t block, ChannelPeaks peaks);
  ChannelPeaks load(std::uint64_t block) const;

 private:
  std::array<std::array<std::atomic<float>, 2>, kSlots> slots_{};
};

}  // namespace tolvaren::mix
