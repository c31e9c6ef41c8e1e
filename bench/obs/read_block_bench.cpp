#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/guarded_access.hpp"
#include "sound/sound_reader.hpp"
#include "testing/ring_writer.hpp"

namespace {

using tolvaren::obs_testing::RingWriter;
using tolvaren::sound::SoundBlock;
using tolvaren::sound::SoundOutput;
using tolvaren::sound::SoundReader;
using tolvaren::sound::SoundSource;

class DiscardingOutput : public SoundOutput {
 public:
  std::uint64_t now_ns() override { return 1'000'000'000; }
  void output_audio(const SoundBlock& block) override { benchmark::DoNotOptimize(block.left[0]); }
};

// One block of 1024 frames from a 64-channel ring: the first and last channels are copied.
void BM_ReadBlock64Channels(benchmark::State& state) {
  constexpr std::uint32_t kChannels = 64;
  RingWriter ring({.sample_rate = 48000, .channels = kChannels, .capacity = 262'144});
  ring.write(262'144, [](std::uint64_t frame, std::uint32_t channel) {
    return static_cast<std::int32_t>(frame * kChannels + channel);
  });
  SoundSource owner(nullptr);
  owner.store_settings(ring.id(), 1, kChannels);
  DiscardingOutput output;
  SoundReader reader(owner, output);
  reader.tick();  // opens the ring and starts at the writer's position

  std::uint64_t write_pos = ring.write_pos();
  for (auto _ : state) {
    write_pos += SoundReader::kBlockFrames;
    ring.set_u64(tolvaren::sound::field::kWritePos, write_pos);
    if (!reader.read_block()) state.SkipWithError("read_block handed no block over");
  }
  state.counters["per_frame"] =
      benchmark::Counter(SoundReader::kBlockFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadBlock64Channels);

// What the SIGBUS guard adds to every block: opening and closing one access.
void BM_GuardedAccess(benchmark::State& state) {
  std::array<std::byte, 64> range{};
  for (auto _ : state) {
    const tolvaren::sound::GuardedAccess access(range.data(), range.size());
    benchmark::DoNotOptimize(access.usable());
  }
}
BENCHMARK(BM_GuardedAccess);

}  // namespace
