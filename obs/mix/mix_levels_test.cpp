/*
 * MixLevels is tested through record_block and reply, with clocks fixed by at(). One group checks
 * the block count and age, including a block that arrives while reply reads its clock. Another
 * checks that the peak covers only the newest three blocks, including after the ring wraps. A
 * third checks how many channels are measured for each output layout, and a last one checks that
 * peaks above full scale are not clamped.
 */
#include "mix/mix_levels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "testing/case_name.hpp"

namespace tolvaren::mix {
namespace {

// A clock standing still at `ms`.
std::function<std::int64_t()> at(std::int64_t ms) {
  return [ms] { return ms; };
}

// Records blocks whose planes peak at chosen values.
class MixLevelsTest : public ::testing::Test {
 protected:
  // The loudest sample in plane0 is the negative one, so the expected peak proves that absolute
  // values are measured. plane1 peaks at peak1 itself.
  void record(float peak0, float peak1, std::int64_t now = 1000) {
    const std::array<float, 3> plane0{0.0f, -peak0, peak0 / 2};
    const std::array<float, 3> plane1{peak1 / 2, peak1, 0.0f};
    levels.record_block(plane0.data(), plane1.data(), 3, now);
  }

  MixLevels levels;
};

// With no blocks the clock is never read, so age_ms keeps its -1 default.
TEST_F(MixLevelsTest, FirstReplyBeforeAnyBlockListensWithoutPeaks) {
  levels.set_channels(2);
  EXPECT_EQ(
      levels.reply(at(5000)),
      (LevelsReply{
          .listening = true, .channels = 2, .blocks = 0, .age_ms = -1, .left = 0.0, .right = 0.0}));
}

// The age comes from the newest stamp only: 1063 - 1021 = 42.
TEST_F(MixLevelsTest, AgeCountsFromTheNewestBlock) {
  levels.set_channels(2);
  record(0.5f, 0.5f, 1000);
  record(0.5f, 0.5f, 1021);
  const LevelsReply reply = levels.reply(at(1063));
  EXPECT_EQ(reply.blocks, 2);
  EXPECT_EQ(reply.age_ms, 42);
}

// reply loads the count and the newest stamp before calling the clock. The block recorded inside
// the clock is therefore left out, and the age is 1000 - 990 = 10.
TEST_F(MixLevelsTest, BlockLandingWhileTheClockIsReadNeverMakesTheAgeNegative) {
  levels.set_channels(2);
  record(0.5f, 0.5f, 990);
  const LevelsReply reply = levels.reply([&] {
    const std::int64_t now = 1000;
    record(0.5f, 0.5f, now + 1);  // stamped just after the clock was read
    return now;
  });
  EXPECT_EQ(reply.blocks, 1) << "the landing block is not in this reply";
  EXPECT_EQ(reply.age_ms, 10);
}

struct WindowCase {
  const char* name;
  std::vector<float> block_peaks;  // channel 0 of blocks 0, 1, ...
  float left;
};

class ReplyWindow : public MixLevelsTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(ReplyWindow, TakesTheLargestPeakOfTheNewestThreeBlocks) {
  levels.set_channels(2);
  for (const float peak : GetParam().block_peaks) record(peak, 0.0f);
  const LevelsReply reply = levels.reply(at(1000));
  EXPECT_EQ(reply.blocks, static_cast<std::int64_t>(GetParam().block_peaks.size()));
  EXPECT_FLOAT_EQ(reply.left, GetParam().left);
}

std::vector<float> seventeen_blocks() {
  // Blocks 0 and 13 are loud but outside the newest three (16, 15, 14 in slots 0, 15, 14).
  std::vector<float> peaks(17, 0.05f);
  peaks[0] = 0.9f;
  peaks[13] = 0.8f;
  peaks[14] = 0.1f;
  peaks[15] = 0.3f;
  peaks[16] = 0.2f;
  return peaks;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReplyWindow,
    ::testing::Values(WindowCase{"one_block", {0.5f}, 0.5f},
                      WindowCase{"two_blocks_newer_louder", {0.25f, 0.5f}, 0.5f},
                      WindowCase{"two_blocks_older_louder", {0.5f, 0.25f}, 0.5f},
                      WindowCase{"four_blocks_drop_the_oldest", {0.9f, 0.1f, 0.2f, 0.3f}, 0.3f},
                      WindowCase{"seventeen_blocks_wrap", seventeen_blocks(), 0.3f}),
    obs_testing::CaseName());

struct LayoutCase {
  const char* name;
  std::uint64_t channels;
  bool second_plane;
  float left;
  float right;
};

class OutputLayout : public MixLevelsTest, public ::testing::WithParamInterface<LayoutCase> {};

// The second plane's loudest sample is -0.75, so right reads 0.75 wherever that plane is measured.
// With six channels only the first two planes are measured.
TEST_P(OutputLayout, MeasuresAtMostTheFirstTwoChannels) {
  const LayoutCase& layout = GetParam();
  levels.set_channels(layout.channels);
  const std::array<float, 2> plane0{0.5f, -0.25f};
  const std::array<float, 2> plane1{0.0f, -0.75f};
  levels.record_block(plane0.data(), layout.second_plane ? plane1.data() : nullptr, 2, 1000);
  const LevelsReply reply = levels.reply(at(1000));
  EXPECT_EQ(reply.channels, static_cast<std::int64_t>(layout.channels));
  EXPECT_FLOAT_EQ(reply.left, layout.left);
  EXPECT_FLOAT_EQ(reply.right, layout.right);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OutputLayout,
    ::testing::Values(LayoutCase{"stereo", 2, true, 0.5f, 0.75f},
                      // A plane beyond the output's channels is not measured; right echoes left.
                      LayoutCase{"mono", 1, true, 0.5f, 0.5f},
                      LayoutCase{"five_point_one", 6, true, 0.5f, 0.75f},
                      LayoutCase{"absent_plane", 2, false, 0.5f, 0.0f}),
    obs_testing::CaseName());

// A peak of 1.5 is reported as it is, so values above full scale pass through unclamped.
TEST_F(MixLevelsTest, ClippedBlockReportsItsFullPeak) {
  levels.set_channels(2);
  record(1.5f, 1.25f);
  const LevelsReply reply = levels.reply(at(1000));
  EXPECT_DOUBLE_EQ(reply.left, 1.5);
  EXPECT_DOUBLE_EQ(reply.right, 1.25);
}

}  // namespace
}  // namespace tolvaren::mix
