/*
 * Checks channel clamping at its edges, and that stored settings arrive clamped and marked
 * changed.
 */
#include "sound/sound_source.hpp"

#include <gtest/gtest.h>

namespace tolvaren::sound {
namespace {

TEST(ChannelOrSilence, KeepsOneToSixtyFourAndSilencesTheRest) {
  for (const std::int64_t kept : {1, 2, 63, 64}) EXPECT_EQ(channel_or_silence(kept), kept);
  // Cut to 32 bits, 1<<32 and (1<<32)+1 would become 0 and 1, so these cases show the range is
  // checked on the full 64-bit value.
  for (const std::int64_t silenced : {0LL, -1LL, 65LL, 1LL << 32, (1LL << 32) + 1}) {
    EXPECT_EQ(channel_or_silence(silenced), 0) << silenced;
  }
}

TEST(SoundSource, StoredSettingsAreMarkedChanged) {
  SoundSource source(nullptr);
  // Right channel 70 is out of range, so it is stored as 0.
  source.store_settings("0123456789abcdef", 3, 70);
  const std::lock_guard guard(source.lock);
  EXPECT_EQ(source.ring, "0123456789abcdef");
  EXPECT_EQ(source.left, 3);
  EXPECT_EQ(source.right, 0);
  EXPECT_TRUE(source.changed);
}

}  // namespace
}  // namespace tolvaren::sound
