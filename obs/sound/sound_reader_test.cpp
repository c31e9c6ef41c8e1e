/*
 * Drives SoundReader one tick at a time against rings built by RingWriter, with a recording output
 * in place of the host. Every sample is tagged with its frame and channel, so a played block shows
 * exactly which frames and channels were read. The tests cover where playback starts, sample
 * scaling, the quarter-second jump, dropped overwritten blocks, time stamps, session changes,
 * wrap-around, rejected formats, channel choice, heartbeats, the 50-tick open retries, and rings
 * replaced or cut. A final test runs the reader on its own thread and stops it through the owner.
 */
#include "sound/sound_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

#include "testing/case_name.hpp"
#include "testing/ring_writer.hpp"
#include "tests/support/wait_until.hpp"

namespace tolvaren::sound {
namespace {

using obs_testing::RingFormat;
using obs_testing::RingWriter;

// Every sample names its frame and channel, so a played block shows where it was read.
std::int32_t tagged(std::uint64_t frame, std::uint32_t channel) {
  // 64 slots per frame keep tags for different channels apart. The +1 keeps every tag nonzero, so
  // a tag never looks like silence. For example, frame 5000, channel 0 gives 320001.
  return static_cast<std::int32_t>(frame * 64 + channel + 1);
}
float tag(std::uint64_t frame, std::uint32_t channel) {
  return static_cast<float>(tagged(frame, channel)) * kSampleScale;
}
std::uint64_t frame_of(float sample) {
  // Undoes tagged: 320001 gives (320001 - 1) / 64 = 5000.
  return static_cast<std::uint64_t>(std::lround(sample / kSampleScale) - 1) / 64;
}

struct PlayedBlock {
  std::vector<float> left;
  std::vector<float> right;
  std::uint32_t sample_rate;
  std::uint64_t timestamp_ns;
};

// Stands in for the host: it records every block and serves a clock the test sets.
class RecordingOutput : public SoundOutput {
 public:
  // The reader looks at the clock between its checks of the ring and the copy.
  std::uint64_t now_ns() override {
    if (on_clock_read) on_clock_read();
    return now;
  }
  // The planes are copied out because the reader reuses its two buffers for every block.
  void output_audio(const SoundBlock& block) override {
    blocks.push_back({{block.left, block.left + block.frames},
                      {block.right, block.right + block.frames},
                      block.sample_rate,
                      block.timestamp_ns});
  }

  // Ten seconds, so that subtracting a backlog of a few thousand frames stays above zero.
  std::uint64_t now = 10'000'000'000;
  std::vector<PlayedBlock> blocks;
  std::function<void()> on_clock_read;
};

class SoundReaderTest : public ::testing::Test {
 protected:
  // By default the reader plays ring channels 1 and 2, that is frames' channels 0 and 1.
  void follow(const RingWriter& ring, std::int64_t left = 1, std::int64_t right = 2) {
    owner.store_settings(ring.id(), left, right);
  }
  // Follows `ring` from its writer's current position.
  void start_playing(const RingWriter& ring) {
    follow(ring);
    reader.tick();
    ASSERT_TRUE(output.blocks.empty()) << "nothing before the writer's position is played";
  }
  static void write(RingWriter& ring, std::uint64_t frames) { ring.write(frames, tagged); }
  void ticks(int count) {
    for (int i = 0; i < count; ++i) reader.tick();
  }
  // Writes 10 frames before each of the ticks numbered `first` to `last`; the number of the
  // tick that played a block, or -1.
  int tick_playing(RingWriter& ring, int first, int last) {
    const std::size_t played = output.blocks.size();
    for (int tick = first; tick <= last; ++tick) {
      write(ring, 10);
      reader.tick();
      if (output.blocks.size() > played) return tick;
    }
    return -1;
  }
  std::vector<std::size_t> block_sizes() const {
    std::vector<std::size_t> sizes;
    for (const auto& block : output.blocks) sizes.push_back(block.left.size());
    return sizes;
  }
  std::uint64_t frames_played() const {
    const auto sizes = block_sizes();
    return std::accumulate(sizes.begin(), sizes.end(), std::uint64_t{0});
  }

  // The members are declared in this order because reader keeps references to owner and output,
  // which must already exist.
  SoundSource owner{nullptr};
  RecordingOutput output;
  SoundReader reader{owner, output};
};

// 5000 frames are written before the reader starts. Playback must begin at frame 5000, not at 0.
TEST_F(SoundReaderTest, PlaysFromTheWritersPositionOn) {
  RingWriter ring;
  write(ring, 5000);
  start_playing(ring);
  write(ring, 100);
  reader.tick();
  ASSERT_EQ(block_sizes(), std::vector<std::size_t>{100});
  const PlayedBlock& block = output.blocks[0];
  EXPECT_EQ(block.sample_rate, 48000u);
  for (std::size_t k = 0; k < 100; ++k) {
    ASSERT_EQ(block.left[k], tag(5000 + k, 0)) << k;
    ASSERT_EQ(block.right[k], tag(5000 + k, 1)) << k;
  }
}

// A sample converts by dividing by 2^31: INT32_MIN gives -1, 2^30 gives 0.5, and -2^29 gives
// -0.25.
TEST_F(SoundReaderTest, SamplesConvertWithFullScaleAtTwoToThe31) {
  RingWriter ring;
  start_playing(ring);
  const std::int32_t samples[] = {INT32_MIN, 1 << 30, -(1 << 29), 0};
  ring.write(4, [&](std::uint64_t frame, std::uint32_t) { return samples[frame]; });
  reader.tick();
  ASSERT_EQ(output.blocks.size(), 1u);
  EXPECT_EQ(output.blocks[0].left, (std::vector<float>{-1.0f, 0.5f, -0.25f, 0.0f}));
}

struct BehindCase {
  const char* name;
  std::uint64_t behind;
  std::vector<std::size_t> blocks;
  std::uint64_t first_frame_from_start;
};

class Behind : public SoundReaderTest, public ::testing::WithParamInterface<BehindCase> {};

// At 48 kHz a quarter second is 12000 frames. A lag of exactly 12000 is played in full as 11
// blocks of 1024 plus one of 736. A lag of 12001 moves the read position to 12001 - 1024 = 10977
// and plays only that one block.
TEST_P(Behind, PlaysThroughAQuarterSecondAndJumpsBeyond) {
  RingWriter ring;
  start_playing(ring);
  write(ring, GetParam().behind);
  reader.tick();
  EXPECT_EQ(block_sizes(), GetParam().blocks);
  ASSERT_FALSE(output.blocks.empty());
  EXPECT_EQ(frame_of(output.blocks[0].left[0]), GetParam().first_frame_from_start);
}

std::vector<std::size_t> blocks_of(std::size_t frames) {
  std::vector<std::size_t> sizes(frames / SoundReader::kBlockFrames, SoundReader::kBlockFrames);
  if (frames % SoundReader::kBlockFrames != 0) sizes.push_back(frames % SoundReader::kBlockFrames);
  return sizes;
}

INSTANTIATE_TEST_SUITE_P(AtFortyEightKilohertz, Behind,
                         ::testing::Values(BehindCase{"quarter_second", 12000, blocks_of(12000), 0},
                                           BehindCase{"beyond", 12001, {1024}, 12001 - 1024}),
                         obs_testing::CaseName());

// The overwrite check is write_pos - read_pos + 4096 > 32769. It gives 34096 at read position 0
// and 33072 at 1024, so both of those blocks are dropped. At 2048 it gives 32048, which passes. A
// drop ends that tick's reading, so three ticks are needed: two drops, then the rest.
TEST_F(SoundReaderTest, DropsBlocksTheWriterMayHaveOverwritten) {
  // 30,000 frames behind is within a quarter second at 192 kHz, but within 4096 frames of a
  // lap of a 32,769-frame ring: blocks are dropped until the copy is safe again.
  RingWriter ring({.sample_rate = 192000, .channels = 2, .capacity = 32769});
  start_playing(ring);
  write(ring, 30000);
  ticks(3);
  ASSERT_FALSE(output.blocks.empty());
  EXPECT_EQ(frame_of(output.blocks[0].left[0]), 2048u) << "two blocks dropped";
  EXPECT_EQ(frames_played(), 30000u - 2048u);
}

// Each stamp goes back from now by the frames not yet played when its block starts: 2400, then
// 1376 after one block, then 352. For the first block that is 2400 * 1e9 / 48000 = 50 ms.
TEST_F(SoundReaderTest, TimeStampsDateBackByTheBacklog) {
  RingWriter ring;
  start_playing(ring);
  write(ring, 2400);
  reader.tick();
  ASSERT_EQ(block_sizes(), (std::vector<std::size_t>{1024, 1024, 352}));
  EXPECT_EQ(output.blocks[0].timestamp_ns, output.now - 2400 * 1'000'000'000ULL / 48000);
  EXPECT_EQ(output.blocks[1].timestamp_ns, output.now - 1376 * 1'000'000'000ULL / 48000);
  EXPECT_EQ(output.blocks[2].timestamp_ns, output.now - 352 * 1'000'000'000ULL / 48000);
}

// 100 frames of backlog are about 2.08 ms, which is more than the clock's 1000 ns, so the stamp is
// clamped to 0 instead of wrapping.
TEST_F(SoundReaderTest, TimeStampIsZeroWhenTheBacklogReachesBackBeforeTheClock) {
  RingWriter ring;
  start_playing(ring);
  output.now = 1000;
  write(ring, 100);
  reader.tick();
  ASSERT_EQ(output.blocks.size(), 1u);
  EXPECT_EQ(output.blocks[0].timestamp_ns, 0u);
}

// Write position 100 falls below the read position of 20000, so the session is marked unread. The
// next tick reads the format again and resumes at 100, so the 50 frames written after that start
// at frame 100.
TEST_F(SoundReaderTest, WriterStartingOverInTheSameSessionIsFollowedFromItsNewPosition) {
  RingWriter ring;
  write(ring, 20000);
  start_playing(ring);
  ring.set_u64(field::kWritePos, 0);
  write(ring, 100);
  ticks(2);  // the first sees the position fall back, the second reads the format again
  write(ring, 50);
  reader.tick();
  ASSERT_EQ(block_sizes(), std::vector<std::size_t>{50});
  EXPECT_EQ(frame_of(output.blocks[0].left[0]), 100u);
}

// The new session is noticed through its number alone, without reopening the mapping. right[1]
// equals tag(1, 1) only if frames are now read with a stride of four channels.
TEST_F(SoundReaderTest, NewSessionWithANewRateIsPickedUpInTheSameMapping) {
  RingWriter ring;
  start_playing(ring);
  write(ring, 100);
  reader.tick();
  ring.start_session(2, {.sample_rate = 44100, .channels = 4, .capacity = 44100});
  reader.tick();
  write(ring, 100);
  reader.tick();
  ASSERT_EQ(block_sizes(), (std::vector<std::size_t>{100, 100}));
  EXPECT_EQ(output.blocks[1].sample_rate, 44100u);
  EXPECT_EQ(output.blocks[1].right[1], tag(1, 1)) << "frames are laid out by the new format";
}

// The session starts 10 frames before the end of the 32769-frame ring. The 20 frames are read as
// 10 from the ring's tail and 10 from slot 0, with no gap in the frame tags.
TEST_F(SoundReaderTest, BlockAcrossTheRingsEndWrapsToItsStart) {
  const RingFormat format{.sample_rate = 48000, .channels = 2, .capacity = 32769};
  RingWriter ring(format);
  ring.start_session(1, format, 32769 - 10);
  start_playing(ring);
  write(ring, 20);
  reader.tick();
  ASSERT_EQ(block_sizes(), std::vector<std::size_t>{20});
  for (std::size_t k = 0; k < 20; ++k) {
    ASSERT_EQ(output.blocks[0].right[k], tag(32769 - 10 + k, 1)) << k;
  }
}

// Under the test, a capacity of 32768 is rejected and 32769 is accepted. A rejected format leaves
// the session unread, so it is checked again each tick. After the fix, reading starts at the
// writer's position, so the first 100 frames never play.
TEST_F(SoundReaderTest, UnacceptedFormatIsSilentUntilItIsFixed) {
  RingWriter ring;
  ring.set_u32(field::kCapacity, 32768);
  follow(ring);
  reader.tick();
  write(ring, 100);
  reader.tick();
  EXPECT_TRUE(output.blocks.empty());
  ring.set_u32(field::kCapacity, 32769);
  reader.tick();
  write(ring, 100);
  reader.tick();
  EXPECT_EQ(block_sizes(), std::vector<std::size_t>{100});
}

struct ChannelCase {
  const char* name;
  std::int64_t left;
  std::int64_t right;
  // Settings count channels from 1. Any choice outside 1 to the ring's channel count plays
  // silence.
  int left_channel;  // ring channel counted from 0; -1 for silence
  int right_channel;
};

class ChannelChoice : public SoundReaderTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelChoice, SelectsTheRingChannelOrSilence) {
  const ChannelCase& choice = GetParam();
  RingWriter ring;  // two channels
  owner.store_settings(ring.id(), choice.left, choice.right);
  reader.tick();
  write(ring, 10);
  reader.tick();
  ASSERT_EQ(output.blocks.size(), 1u);
  const auto expected = [](int channel) {
    return channel < 0 ? 0.0f : tag(0, static_cast<std::uint32_t>(channel));
  };
  EXPECT_EQ(output.blocks[0].left[0], expected(choice.left_channel));
  EXPECT_EQ(output.blocks[0].right[0], expected(choice.right_channel));
}

INSTANTIATE_TEST_SUITE_P(TwoChannelRing, ChannelChoice,
                         ::testing::Values(ChannelCase{"in_order", 1, 2, 0, 1},
                                           ChannelCase{"swapped", 2, 1, 1, 0},
                                           ChannelCase{"same_on_both", 2, 2, 1, 1},
                                           ChannelCase{"beyond_the_ring", 3, 2, -1, 1},
                                           ChannelCase{"zero", 0, 1, -1, 0},
                                           ChannelCase{"above_sixty_four", 65, 1, -1, 0},
                                           ChannelCase{"negative", -1, 1, -1, 0}),
                         obs_testing::CaseName());

// The ring id is unchanged, so the mapping, session and read position are kept. Only the channel
// choice moves, here to channel 2 on both sides.
TEST_F(SoundReaderTest, ChangingOnlyChannelsKeepsThePosition) {
  RingWriter ring;
  start_playing(ring);
  write(ring, 100);
  follow(ring, 2, 2);
  reader.tick();
  ASSERT_EQ(output.blocks.size(), 1u) << "a reopened ring would start at the writer again";
  EXPECT_EQ(output.blocks[0].left[0], tag(0, 1));
}

// Nothing written to the first ring after the switch is played. Each ring receives exactly one
// heartbeat: the first on tick 0, and the second on the tick whose count was reset when the ring
// changed.
TEST_F(SoundReaderTest, ChangingTheRingSwitchesAtOnce) {
  RingWriter first;
  RingWriter second;
  write(second, 7000);
  start_playing(first);
  follow(second);
  reader.tick();
  write(first, 100);
  write(second, 100);
  reader.tick();
  ASSERT_EQ(output.blocks.size(), 1u);
  EXPECT_EQ(frame_of(output.blocks[0].left[0]), 7000u) << "read from the second ring";
  EXPECT_EQ(first.heartbeat(), 1u) << "the first ring is no longer followed";
  EXPECT_EQ(second.heartbeat(), 1u);
}

// Heartbeats are due on ticks 0, 20 and 40, which gives 3 in 41 ticks. They are beaten whenever
// the ring is mapped and long enough, whatever it holds.
TEST_F(SoundReaderTest, HeartbeatRisesEveryTwentyTicksEvenWhenNotReady) {
  RingWriter ring;
  ring.set_u32(field::kReady, 0);
  follow(ring);
  ticks(41);
  EXPECT_EQ(ring.heartbeat(), 3u);
  EXPECT_TRUE(output.blocks.empty());
}

// Each case is either an id the reader refuses to open or a ring object too short to read.
struct UnopenableCase {
  const char* name;
  std::string id;
  std::size_t bytes;
};

class Unopenable : public SoundReaderTest, public ::testing::WithParamInterface<UnopenableCase> {};

// 101 ticks include the open tries on ticks 0, 50 and 100. A zero heartbeat shows the reader never
// touched the ring.
TEST_P(Unopenable, RingStaysSilentAndUntouched) {
  RingWriter ring(GetParam().id, GetParam().bytes);
  follow(ring);
  ticks(51);
  write(ring, 100);
  ticks(50);
  EXPECT_EQ(ring.heartbeat(), 0u);
  EXPECT_TRUE(output.blocks.empty());
}

// Takes a fresh unique id, trims it or pads it with '0' to the given length, and sets its first
// character.
std::string fresh_id_with(std::size_t length, char first) {
  std::string id = RingWriter::unique_id();
  id.resize(length, '0');
  id[0] = first;
  return id;
}

INSTANTIATE_TEST_SUITE_P(
    Rings, Unopenable,
    ::testing::Values(UnopenableCase{"capital_letters", fresh_id_with(16, 'A'), kRingBytes},
                      UnopenableCase{"fifteen_characters", fresh_id_with(15, 'e'), kRingBytes},
                      UnopenableCase{"seventeen_characters", fresh_id_with(17, 'e'), kRingBytes},
                      UnopenableCase{"short_of_a_page", fresh_id_with(16, 'e'),
                                     kRingBytes - kHeaderBytes}),
    obs_testing::CaseName());

// After tick 0 fails, the next open is due on tick 50. That tick reads the format at the writer's
// position, so tick 51 plays the first frames.
TEST_F(SoundReaderTest, MissingRingIsTriedAgainEveryFiftyTicks) {
  const std::string id = RingWriter::unique_id();
  owner.store_settings(id, 1, 2);
  reader.tick();  // tick 0 finds no ring
  RingWriter ring(id, kRingBytes);
  EXPECT_EQ(tick_playing(ring, 1, 60), 51) << "opened on tick 50, played from tick 51";
}

// A replaced object is noticed only on open ticks. On tick 50 the old mapping is closed and the
// new object opened, at its writer's position of 500 frames, 10 written before each of ticks 1 to
// 50.
TEST_F(SoundReaderTest, RingCreatedAgainUnderTheSameIdIsFollowedFromTheNextOpenTick) {
  std::optional<RingWriter> ring(std::in_place);
  const std::string id = ring->id();
  write(*ring, 5000);
  start_playing(*ring);  // tick 0
  ring.reset();
  ring.emplace(id, kRingBytes);
  EXPECT_EQ(tick_playing(*ring, 1, 60), 51) << "opened again on tick 50, played from tick 51";
  ASSERT_FALSE(output.blocks.empty());
  EXPECT_EQ(frame_of(output.blocks[0].left[0]), 500u) << "from the new writer's position";
  // Heartbeats fall on ticks 20 and 40 while the old mapping is still held. Tick 60 is the first
  // one that lands on the new object.
  ticks(9);  // up to tick 60, which beats the heartbeat
  EXPECT_EQ(ring->heartbeat(), 1u) << "the heartbeat goes to the new object";
}

struct ShrinkCase {
  const char* name;
  std::size_t bytes;
};

class Shrunk : public SoundReaderTest, public ::testing::WithParamInterface<ShrinkCase> {};

// On tick 2 the size check closes the short ring, so the heartbeats due on 20 and 40 are skipped.
// Nothing reopens it before tick 50.
TEST_P(Shrunk, RingIsLetGoUntilItIsLongEnoughAgain) {
  RingWriter ring;
  start_playing(ring);  // tick 0
  write(ring, 100);
  reader.tick();
  ASSERT_EQ(output.blocks.size(), 1u);

  ring.set_u64(field::kHeartbeat, 0);
  ring.resize(GetParam().bytes);
  ticks(45);  // ticks 2 to 46, with heartbeats due on 20 and 40
  ring.resize(kRingBytes);
  EXPECT_EQ(ring.heartbeat(), 0u) << "nothing was touched while the ring was short";

  ring.grow_back(2);
  EXPECT_EQ(tick_playing(ring, 47, 60), 51) << "opened again on tick 50, played from tick 51";
}

// The capacity is set to fill the sample area, and the session starts 100 frames before its end.
// The block being copied therefore lies where each cut removes it.
TEST_P(Shrunk, RingCutWhileABlockIsCopiedIsLetGoUnplayed) {
  // The block lies in the ring's last page, which every cut takes away.
  const RingFormat format{.sample_rate = 48000, .channels = 2, .capacity = kSampleSlots / 2};
  RingWriter ring(format);
  ring.start_session(1, format, format.capacity - 100);
  start_playing(ring);  // tick 0
  write(ring, 100);
  // The ring is cut from inside now_ns, after the size check has passed. The failed access makes
  // read_block give up, so the block is never played.
  output.on_clock_read = [&] { ring.resize(GetParam().bytes); };
  reader.tick();  // tick 1: cut after the size check, before the copy
  output.on_clock_read = nullptr;
  EXPECT_TRUE(output.blocks.empty()) << "nothing of a cut block is played";

  ring.grow_back(2);
  EXPECT_EQ(tick_playing(ring, 2, 60), 51) << "opened again on tick 50, played from tick 51";
}

INSTANTIATE_TEST_SUITE_P(Rings, Shrunk,
                         ::testing::Values(ShrinkCase{"to_nothing", 0},
                                           ShrinkCase{"to_the_header", kHeaderBytes},
                                           ShrinkCase{"by_a_page", kRingBytes - kHeaderBytes}),
                         obs_testing::CaseName());

// Counts frames from the reader's own thread.
class CountingOutput : public SoundOutput {
 public:
  std::uint64_t now_ns() override { return 0; }
  void output_audio(const SoundBlock& block) override { frames += block.frames; }
  std::atomic<std::uint64_t> frames{0};
};

// The owner and output are shared with the thread, so they outlive this test if the thread has to
// be detached. The promise bounds the wait for run() to 5 seconds instead of hanging on join.
TEST(SoundReaderRun, TicksUntilTheOwnerStops) {
  constexpr auto kBound = std::chrono::seconds(5);
  RingWriter ring;
  // Shared with the thread, which is left behind if it never stops.
  auto owner = std::make_shared<SoundSource>(nullptr);
  auto output = std::make_shared<CountingOutput>();
  owner->store_settings(ring.id(), 1, 2);
  std::promise<void> returned;
  std::future<void> run_returned = returned.get_future();
  std::thread thread([owner, output, done = std::move(returned)]() mutable {
    SoundReader(*owner, *output).run();
    done.set_value();
  });

  // A tick's worth is written between two checks.
  const auto write_a_tick = [&] {
    ring.write(48, tagged);
    std::this_thread::sleep_for(SoundReader::kTick);
  };
  EXPECT_TRUE(veyla::testing::wait_until([&] { return output->frames > 0; }, kBound, write_a_tick))
      << "the reader never played what was written";

  // Setting stop ends run's loop at its next check, whether it is between ticks or draining
  // blocks.
  owner->stop.exchange(true);
  if (run_returned.wait_for(kBound) != std::future_status::ready) {
    thread.detach();
    FAIL() << "run() went on after the owner stopped";
  }
  thread.join();
}

}  // namespace
}  // namespace tolvaren::sound
