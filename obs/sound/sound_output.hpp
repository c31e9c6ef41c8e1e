#pragma once

#include <cstdint>

namespace tolvaren::sound {

// A stereo block of float planes, ready for the host.
struct SoundBlock {
  const float* left;
  const float* right;
  std::uint32_t frames;
  std::uint32_t sample_rate;
  std::uint64_t timestamp_ns;
};

// Where a reader hands its blocks: OBS Studio's source in the module.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // The host's clock, in which block time stamps are given.
  virtual std::uint64_t now_ns() = 0;
  virtual void output_audio(const SoundBlock& block) = 0;
};

}  // namespace tolvaren::sound
