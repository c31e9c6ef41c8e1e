/*
 * Tests the icon helpers: the fallback for metrics below 1, and the conversion from B,G,R,A with
 * alpha taken from the mask only when no pixel has any. It also checks trimming of surplus bytes,
 * short masks, and the error for a colour bitmap too small for its size.
 */
#include "config/window_icon.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace veyla::config {
namespace {

TEST(IconDimension, AMetricBelowOneCountsAs32) {
  // The values 1 and 32 check the boundary: only metrics below 1 are replaced.
  const std::vector<std::pair<int, std::uint32_t>> cases = {
      {-5, 32}, {0, 32}, {1, 1}, {32, 32}, {48, 48}};
  for (auto [metric, expected] : cases) EXPECT_EQ(icon_dimension(metric), expected) << metric;
}

using Bytes = std::vector<std::uint8_t>;

// Pixels are written B,G,R,A as the system gives them; the mask's first byte is 0 where opaque.
TEST(IconImage, SwapsToRgbaAndTakesAlphaFromTheMaskOnlyWhenNoPixelHasAny) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    Bytes color;
    Bytes mask;
    Bytes expected;
  };
  // Trace the "no alpha" case. All colour alphas are 0, so the mask decides: pixels 0 and 2 have
  // mask first byte 0 and become 255, while pixel 1 has 255 and stays 0. In the short-mask case,
  // 10 mask bytes cover only 2 of the 4 pixels.
  const std::vector<Case> cases = {
      {"own alpha kept, mask ignored",
       2,
       1,
       {1, 2, 3, 200, 4, 5, 6, 0},
       {255, 255, 255, 0, 0, 0, 0, 0},
       {3, 2, 1, 200, 6, 5, 4, 0}},
      {"no alpha: opaque where the mask is 0",
       3,
       1,
       {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0},
       {0, 0, 0, 0, 255, 255, 255, 0, 0, 1, 1, 0},
       {3, 2, 1, 255, 6, 5, 4, 0, 9, 8, 7, 255}},
      {"only the mask's first byte counts",
       2,
       1,
       {1, 2, 3, 0, 4, 5, 6, 0},
       {1, 0, 0, 0, 0, 9, 9, 9},
       {3, 2, 1, 0, 6, 5, 4, 255}},
      {"short mask: pixels past it stay transparent",
       2,
       2,
       {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 0, 4, 4, 4, 0}},
      {"no alpha and no mask: left transparent", 1, 1, {1, 2, 3, 0}, {}, {3, 2, 1, 0}},
      {"bytes past the last row dropped", 1, 1, {1, 2, 3, 4, 9, 9}, {}, {3, 2, 1, 4}},
  };
  for (const auto& c : cases) {
    // The mask is passed even when empty; an empty mask sets no alpha.
    auto image = icon_image({c.width, c.height, c.color, c.mask});
    ASSERT_TRUE(image) << c.name << ": " << image.error();
    EXPECT_EQ(image->width, c.width) << c.name;
    EXPECT_EQ(image->height, c.height) << c.name;
    EXPECT_EQ(image->rgba, c.expected) << c.name;
  }
}

TEST(IconImage, ColourBitmapShorterThanTheIconFails) {
  // Twelve colour bytes are fewer than 2 × 2 × 4 = 16, so the call fails even though the mask is
  // full size.
  auto image = icon_image({2, 2, Bytes(12, 7), Bytes(16, 0)});
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "the icon's colour bitmap holds fewer than 2x2 pixels");
}

}  // namespace
}  // namespace veyla::config
