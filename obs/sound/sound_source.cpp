/*
 * Clamps channel numbers and hands new settings to a source's reader thread under the source's
 * lock, setting changed so the reader knows to take them over.
 */
#include "sound/sound_source.hpp"

namespace tolvaren::sound {

namespace {
constexpr std::int64_t kMaxChannel = 64;
}

std::int32_t channel_or_silence(std::int64_t channel) {
  return channel >= 1 && channel <= kMaxChannel ? static_cast<std::int32_t>(channel) : 0;
}

void SoundSource::store_settings(std::string_view new_ring, std::int64_t new_left,
                                 std::int64_t new_right) {
  // Clamping happens before the lock is taken, so the lock covers only the four stores; for
  // example, 70 becomes 0.
  const std::int32_t left_channel = channel_or_silence(new_left);
  const std::int32_t right_channel = channel_or_silence(new_right);
  const std::lock_guard guard(lock);
  ring = new_ring;
  left = left_channel;
  right = right_channel;
  changed = true;
}

}  // namespace tolvaren::sound
