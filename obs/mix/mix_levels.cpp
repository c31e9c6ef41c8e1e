/*
 * The audio thread calls record_block once per mix block. It takes the peak of up to two planes,
 * stores them in the ring slot for that block's number, stamps the time, and then raises the block
 * count. reply loads the count first, then reads the newest three slots at most and takes each
 * channel's largest peak. set_channels must run before the first block, because record_block and
 * reply both read the channel count.
 */
#include "mix/mix_levels.hpp"

#include <algorithm>
#include <chrono>

namespace tolvaren::mix {

// Uses the steady clock, so only differences between two values mean anything.
std::int64_t now_ms() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
}

void MixLevels::set_channels(std::uint64_t channels) {
  channels_.store(channels, std::memory_order_relaxed);
}

void MixLevels::record_block(const float* plane0, const float* plane1, std::uint32_t frames,
                             std::int64_t now) {
  const std::uint64_t channels = channels_.load(std::memory_order_relaxed);
  const std::uint64_t block = blocks_.load(std::memory_order_relaxed);
  const float* planes[] = {plane0, plane1};
  ChannelPeaks peaks{};
  for (std::uint64_t c = 0; c < peaks.size(); ++c) {
    // Channels the output lacks, and null planes, keep a peak of 0.
    if (c < channels && planes[c] != nullptr) peaks[c] = block_peak(planes[c], frames);
  }
  peaks_.store(block, peaks);
  // Release: a reply that sees this time reads its clock after the clock read behind it.
  last_block_ms_.store(now, std::memory_order_release);
  blocks_.store(block + 1, std::memory_order_release);
}

LevelsReply MixLevels::reply(const std::function<std::int64_t()>& clock) const {
  const std::uint64_t blocks = blocks_.load(std::memory_order_acquire);
  const std::uint64_t channels = channels_.load(std::memory_order_relaxed);
  const std::uint64_t measured = std::min<std::uint64_t>(channels, 2);

  ChannelPeaks peaks{};
  // Reads back from the newest block. For example, with 17 blocks this reads slots for blocks 16,
  // 15 and 14.
  for (std::uint64_t i = 1; i <= std::min(blocks, kReplyBlocks); ++i) {
    const ChannelPeaks slot = peaks_.load(blocks - i);
    for (std::uint64_t c = 0; c < measured; ++c) peaks[c] = std::max(peaks[c], slot[c]);
  }

  LevelsReply reply;
  reply.listening = true;
  reply.channels = static_cast<std::int64_t>(channels);
  reply.blocks = static_cast<std::int64_t>(blocks);
  if (blocks > 0) {
    const std::int64_t newest = last_block_ms_.load(std::memory_order_acquire);
    reply.age_ms = clock() - newest;
  }
  reply.left = peaks[0];
  // A mono output reports its single peak on both sides.
  reply.right = channels > 1 ? peaks[1] : peaks[0];
  return reply;
}

}  // namespace tolvaren::mix
