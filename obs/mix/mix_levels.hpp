#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "mix/peak_ring.hpp"

namespace tolvaren::mix {

// The answer to "levels"; the default value is the answer while not listening.
struct LevelsReply {
  bool listening = false;
  std::int64_t channels = 0;
  std::int64_t blocks = 0;
  std::int64_t age_ms = -1;
  double left = 0.0;
  double right = 0.0;

  bool operator==(const LevelsReply&) const = default;
};

// A monotonic clock in whole milliseconds.
std::int64_t now_ms();

// What the mix callback measures. The audio thread writes it without a lock and requests read
// it concurrently: a block's slot is stored before `blocks` is raised (release), and a reply
// reads `blocks` (acquire) before the slots, so it never counts a block whose slot is unwritten.
class MixLevels {
 public:
  // Called before the callback is registered, so the audio thread sees it from its first block.
  void set_channels(std::uint64_t channels);

  // One block of the mix; a plane is null when the output lacks that channel. Allocation- and
  // lock-free: it runs on OBS Studio's audio thread.
  void record_block(const float* plane0, const float* plane1, std::uint32_t frames,
                    std::int64_t now);

  // The reply while listening: peaks of the newest three blocks at most. `clock` gives the
  // time in whole milliseconds; it is read after the newest block's time, so a block landing
  // meanwhile never makes the age negative.
  LevelsReply reply(const std::function<std::int64_t()>& clock) const;

 private:
  static constexpr std::uint64_t kReplyBlocks = 3;

  PeakRing peaks_;
  std::atomic<std::uint64_t> blocks_{0};
  std::atomic<std::int64_t> last_block_ms_{0};
  std::atomic<std::uint64_t> channels_{0};
};

}  // namespace tolvaren::mix
