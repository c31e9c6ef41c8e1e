/*
 * Tests network_order_argb: each pixel's RGBA bytes come out as A, R, G, B, and RGBA data whose
 * length differs from width × height × 4 is refused with an error naming both counts.
 */
#include "shell/gtk/desktop/icon_pixmap.hpp"

#include <gtest/gtest.h>

namespace veyla::shell::gtk {
namespace {

TEST(NetworkOrderArgbTest, MovesAlphaFirstForEveryPixel) {
  const IconImage icon{
      .width = 2, .height = 1, .rgba = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD}};
  EXPECT_EQ(network_order_argb(icon),
            (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0xDD, 0xAA, 0xBB, 0xCC}));
}

TEST(NetworkOrderArgbTest, RefusesDataThatDoesNotFitTheSize) {
  // Twelve bytes against the 2 × 2 × 4 = 16 the size needs.
  const IconImage icon{.width = 2, .height = 2, .rgba = std::vector<std::uint8_t>(12)};
  const auto argb = network_order_argb(icon);
  ASSERT_FALSE(argb);
  EXPECT_EQ(argb.error(), "the icon's RGBA data holds 12 bytes, not the 16 of 2 by 2 pixels");
}

}  // namespace
}  // namespace veyla::shell::gtk
