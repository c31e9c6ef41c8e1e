#include "mix/peak_ring.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "testing/case_name.hpp"

namespace tolvaren::mix {
namespace {

struct PeakCase {
  const char* name;
  std::vector<float> plane;
  float peak;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> with_peak_at(std::size_t frames, std::size_t index) {
  std::vector<float> plane(frames, 0.125f);
  plane[index] = -0.9f;
  return plane;
}

class BlockPeak : public ::testing::TestWithParam<PeakCase> {};

TEST_P(BlockPeak, IsTheLargestAbsoluteSample) {
  const auto& plane = GetParam().plane;
  EXPECT_EQ(block_peak(plane.data(), static_cast<std::uint32_t>(plane.size())), GetParam().peak);
}

INSTANTIATE_TEST_SUITE_P(
    Planes, BlockPeak,
    ::testing::Values(PeakCase{"empty", {}, 0.0f}, PeakCase{"silent", {0.0f, -0.0f}, 0.0f},
                      PeakCase{"positive", {0.1f, 0.7f, 0.3f}, 0.7f},
                      PeakCase{"negative_wins", {0.2f, -0.9f, 0.5f}, 0.9f},
                      PeakCase{"clipped", {0.25f, -1.5f, 1.0f}, 1.5f},
                      PeakCase{"last_sample", {0.1f, 0.2f, 0.3f, -0.4f}, 0.4f},
                      PeakCase{"nan_is_no_peak", {0.25f, kNaN, -0.5f, kNaN}, 0.5f},
                      PeakCase{"in_a_middle_lane", with_peak_at(16, 13), 0.9f},
                      PeakCase{"in_the_tail", with_peak_at(19, 18), 0.9f}),
    obs_testing::CaseName());

TEST(PeakRing, BlockNLivesInSlotNModSixteen) {
  PeakRing ring;
  ring.store(1, {0.25f, 0.5f});
  ring.store(16, {0.75f, 1.0f});
  EXPECT_EQ(ring.load(1), (ChannelPeaks{0.25f, 0.5f}));
  EXPECT_EQ(ring.load(17), (ChannelPeaks{0.25f, 0.5f}));
  EXPECT_EQ(ring.load(0), (ChannelPeaks{0.75f, 1.0f})) << "block 16 overwrote block 0";
}

}  // namespace
}  // namespace tolvaren::mix
