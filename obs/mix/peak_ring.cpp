#include "mix/peak_ring.hpp"

#include <algorithm>
#include <cmath>

namespace tolvaren::mix {

float block_peak(const float* plane, std::uint32_t frames) {
  // Independent lanes let the compiler keep eight maxima in vector registers; each lane still
  // runs in frame order, so the result equals a plain loop's (NaN samples included).
  constexpr std::size_t kLanes = 8;
  std::array<float, kLanes> lanes{};
  std::size_t i = 0;
  for (; i + kLanes <= frames; i += kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      lanes[lane] = std::max(lanes[lane], std::fabs(plane[i + lane]));
    }
  }
  float peak = 0.0f;
  for (; i < frames; ++i) peak = std::max(peak, std::fabs(plane[i]));
  for (const float lane : lanes) peak = std::max(peak, lane);
  return peak;
}

void PeakRing::store(std::uint64_t block, ChannelPeaks peaks) {
  auto& slot = slots_[block % kSlots];
  for (std::size_t c = 0; c < slot.size(); ++c) slot[c].store(peaks[c], std::memory_order_relaxed);
}

ChannelPeaks PeakRing::load(std::uint64_t block) const {
  const auto& slot = slots_[block % kSlots];
  return {slot[0].load(std::memory_order_relaxed), slot[1].load(std::memory_order_relaxed)};
}

}  // namespace tolvaren::mix
