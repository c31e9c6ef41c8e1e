#include "sound/sound_reader.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

namespace tolvaren::sound {

namespace {
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
}

void SoundReader::run() {
  while (!owner_.stop.load()) {
    tick();
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + kTick);
  }
}

void SoundReader::tick() {
  take_settings();
  const bool open_due = ticks_ % kOpenEveryTicks == 0;
  // A writer that created its ring again under the same id writes only into the new object.
  if (open_due && mapping_.is_open() && mapping_.replaced_under(ring_name(ring_))) {
    mapping_.close();
  }
  // A missing ring is tried again about every 250 ms, and at once after the id changed.
  if (!mapping_.is_open() && !ring_.empty() && open_due) open_ring(ring_);
  if (ring_readable()) {
    if (ticks_ % kHeartbeatEveryTicks == 0) {
      mapping_.access([](RingView view) { view.add_heartbeat(); });
    }
    while (!owner_.stop.load() && ring_readable() && read_block()) {
    }
  }
  ++ticks_;
}

bool SoundReader::ring_readable() {
  if (!mapping_.is_open()) return false;
  if (mapping_.still_long_enough()) return true;
  // Short: silent until it is whole again. The open is tried again when due.
  mapping_.close();
  return false;
}

void SoundReader::take_settings() {
  const std::lock_guard guard(owner_.lock);
  if (!owner_.changed) return;
  owner_.changed = false;
  if (owner_.ring != ring_) {
    mapping_.close();
    session_ = 0;
    ticks_ = 0;
    ring_ = owner_.ring;
  }
  left_ = owner_.left;
  right_ = owner_.right;
}

void SoundReader::open_ring(std::string_view id) {
  mapping_.close();
  // Another object may carry the same session number: its format is read afresh.
  session_ = 0;
  if (is_ring_id(id)) mapping_.open(ring_name(id));
}

bool SoundReader::read_block() {
  std::optional<SoundBlock> block;
  // A ring cut under the copy is let go; its block is never played.
  if (!mapping_.access([&](const RingView& view) { block = copy_block(view); })) return false;
  if (!block) return false;
  output_.output_audio(*block);
  return true;
}

std::optional<SoundBlock> SoundReader::copy_block(const RingView& view) {
  const std::uint64_t session = ring_session(view);
  if (session == 0) return std::nullopt;
  if (session != session_ && !read_format(view, session)) return std::nullopt;

  const std::uint64_t write_pos = view.write_pos();
  if (write_pos < read_pos_) {
    // The writer started over within the session: read the format again and follow it.
    session_ = 0;
    return std::nullopt;
  }
  // More than a quarter of a second behind: play only the newest block.
  if (write_pos - read_pos_ > rate_ / 4) read_pos_ = write_pos - kBlockFrames;
  const auto frames =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(write_pos - read_pos_, kBlockFrames));
  if (frames == 0) return std::nullopt;
  const std::uint64_t backlog_ns = (write_pos - read_pos_) * kNanosPerSecond / rate_;
  const std::uint64_t now = output_.now_ns();

  copy_channel(view, left_, frames, left_buf_);
  copy_channel(view, right_, frames, right_buf_);

  // The writer may have overwritten the block while it was copied, or replaced the ring.
  const bool overwritten =
      ring_session(view) != session_ || view.write_pos() - read_pos_ + kLapMargin > capacity_;
  read_pos_ += frames;
  if (overwritten) return std::nullopt;
  return SoundBlock{.left = left_buf_.data(),
                    .right = right_buf_.data(),
                    .frames = frames,
                    .sample_rate = rate_,
                    .timestamp_ns = backlog_ns < now ? now - backlog_ns : 0};
}

bool SoundReader::read_format(const RingView& view, std::uint64_t session) {
  session_ = 0;
  const std::uint32_t rate = view.sample_rate();
  const std::uint32_t channels = view.channels();
  const std::uint32_t capacity = view.capacity();
  if (!format_accepted(rate, channels, capacity)) return false;
  const std::uint64_t write_pos = view.write_pos();
  if (ring_session(view) != session) return false;

  rate_ = rate;
  channels_ = channels;
  capacity_ = capacity;
  // Playback starts at the writer's position: nothing older is played.
  read_pos_ = write_pos;
  session_ = session;
  return true;
}

void SoundReader::copy_channel(const RingView& view, std::int32_t channel, std::uint32_t frames,
                               std::array<float, kBlockFrames>& plane) const {
  const auto used = std::span(plane).first(frames);
  if (channel == 0 || static_cast<std::uint32_t>(channel) > channels_) {
    std::ranges::fill(used, 0.0f);
    return;
  }
  const std::uint32_t offset = static_cast<std::uint32_t>(channel) - 1;
  std::uint64_t frame = read_pos_ % capacity_;
  for (float& value : used) {
    value = static_cast<float>(view.sample(frame * channels_ + offset)) * kSampleScale;
    if (++frame == capacity_) frame = 0;
  }
}

}  // namespace tolvaren::sound
