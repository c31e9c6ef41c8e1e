#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mix/mix_levels.hpp"

namespace {

constexpr std::uint32_t kFrames = 1024;

// Two planes of one block, as OBS Studio hands them to the mix callback.
struct StereoBlock {
  StereoBlock() : left(kFrames), right(kFrames) {
    for (std::uint32_t i = 0; i < kFrames; ++i) {
      left[i] = 0.5f * std::sin(0.13f * static_cast<float>(i));
      right[i] = -0.25f * std::cos(0.07f * static_cast<float>(i));
    }
  }
  std::vector<float> left;
  std::vector<float> right;
};

void set_time_per_frame(benchmark::State& state) {
  state.counters["per_frame"] = benchmark::Counter(
      kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the mix callback does for each block.
void BM_MixPeakScan(benchmark::State& state) {
  const StereoBlock block;
  tolvaren::mix::MixLevels levels;
  levels.set_channels(2);
  for (auto _ : state) {
    levels.record_block(block.left.data(), block.right.data(), kFrames, 0);
  }
  benchmark::DoNotOptimize(levels.reply([] { return std::int64_t{0}; }));
  set_time_per_frame(state);
}
BENCHMARK(BM_MixPeakScan);

// The floor: one pass that only reads the same two planes.
void BM_BandwidthLoop(benchmark::State& state) {
  const StereoBlock block;
  for (auto _ : state) {
    std::uint32_t folded = 0;
    for (const auto* plane : {block.left.data(), block.right.data()}) {
      benchmark::DoNotOptimize(plane);
      for (std::uint32_t i = 0; i < kFrames; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &plane[i], sizeof bits);
        folded ^= bits;
      }
    }
    benchmark::DoNotOptimize(folded);
  }
  set_time_per_frame(state);
}
BENCHMARK(BM_BandwidthLoop);

}  // namespace
