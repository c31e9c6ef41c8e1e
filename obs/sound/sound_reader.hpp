#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sound/ring_mapping.hpp"
#include "sound/sound_output.hpp"
#include "sound/sound_ring.hpp"
#include "sound/sound_source.hpp"

namespace tolvaren::sound {

// Follows one shared sound ring for one source: takes the source's settings over, opens the
// ring, and hands two chosen channels to the output from the writer's position on. Lives on the
// source's reader thread; the ring is closed when the reader goes.
class SoundReader {
 public:
  static constexpr std::uint32_t kBlockFrames = 1024;
  static constexpr std::chrono::milliseconds kTick{5};

  SoundReader(SoundSource& owner, SoundOutput& output) : owner_(owner), output_(output) {}

  // Ticks every 5 ms until the owner is stopped.
  void run();

  // One tick: take changed settings over, open the ring when due (again when the writer
  // replaced it), beat the heartbeat when due and drain everything the writer has ahead of us.
  void tick();

  // Maps the ring `id`; nothing is open when the id is malformed or the ring is missing.
  void open_ring(std::string_view id);

  // Hands the next block of at most 1024 frames to the output; false when there is nothing to
  // hand over now.
  bool read_block();

 private:
  static constexpr std::uint64_t kOpenEveryTicks = 50;
  static constexpr std::uint64_t kHeartbeatEveryTicks = 20;
  // Frames the writer may advance while a block is copied before the copy is not trusted.
  static constexpr std::uint64_t kLapMargin = 4096;

  void take_settings();
  // Whether the open ring can be read; closes it when it has shrunk.
  bool ring_readable();
  // The next block copied out of the ring, when there is one to play.
  std::optional<SoundBlock> copy_block(const RingView& view);
  bool read_format(const RingView& view, std::uint64_t session);
  void copy_channel(const RingView& view, std::int32_t channel, std::uint32_t frames,
                    std::array<float, kBlockFrames>& plane) const;

  SoundSource& owner_;
  SoundOutput& output_;
  RingMapping mapping_;
  std::string ring_;
  std::int32_t left_ = 0;
  std::int32_t right_ = 0;
  std::uint64_t session_ = 0;  // 0: the format of the ring's session is not read yet
  std::uint64_t read_pos_ = 0;
  std::uint32_t rate_ = 48000;
  std::uint32_t channels_ = 0;
  std::uint32_t capacity_ = 0;
  std::uint64_t ticks_ = 0;
  std::array<float, kBlockFrames> left_buf_{};
  std::array<float, kBlockFrames> right_buf_{};
};

}  // namespace tolvaren::sound
