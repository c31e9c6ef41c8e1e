/*
 * Tests load_icon and image_size against PNGs built in memory with gdk-pixbuf. png() encodes
 * R,G,B,A pixels, the code under test decodes them, and pixels_of() cuts a returned colour or mask
 * bitmap back into 4-byte pixels for comparison. The checks cover the swap to B,G,R,A, the mask
 * rule, scaling, images without alpha, and the error texts for undecodable data and zero sizes.
 */
#include "platform/icon_resource.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

namespace veyla::platform {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using Pixel = std::array<std::uint8_t, 4>;

// Encodes pixels (R,G,B,A, rows top to bottom) as a PNG, with or without an alpha channel.
std::vector<std::uint8_t> png(int width, int height, const std::vector<Pixel>& pixels,
                              bool alpha = true) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  const int channels = alpha ? 4 : 3;
  guint8* data = gdk_pixbuf_get_pixels(pixbuf);
  for (int i = 0; i < width * height; ++i) {
    // Rows of a pixbuf may be padded, so each pixel is placed at row * rowstride + column *
    // channels rather than at i * channels.
    guint8* out = data + (i / width) * gdk_pixbuf_get_rowstride(pixbuf) + (i % width) * channels;
    // With alpha false only the first 3 bytes of each Pixel are copied, so its fourth byte never
    // reaches the PNG.
    std::copy_n(pixels[i].begin(), channels, out);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  // The encoded buffer is allocated by gdk-pixbuf and is freed with g_free once it has been copied
  // into the vector.
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// Integer division drops a trailing partial pixel, so a bitmap whose size is not a multiple of 4
// loses its last bytes.
std::vector<Pixel> pixels_of(const std::vector<std::uint8_t>& bitmap) {
  std::vector<Pixel> result(bitmap.size() / 4);
  for (std::size_t i = 0; i < result.size(); ++i) {
    std::copy_n(bitmap.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, result[i].begin());
  }
  return result;
}

TEST(LoadIcon, GivesColourAsBgraAndAMaskThatIsZeroWhereOpaque) {
  auto image = png(2, 2, {{255, 0, 0, 255}, {9, 9, 9, 0}, {0, 0, 255, 128}, {0, 255, 0, 255}});

  auto icon = load_icon(image, 2, 2);

  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 2u);
  EXPECT_EQ(icon->height, 2u);
  auto color = pixels_of(icon->color);
  ASSERT_EQ(color.size(), 4u);
  // Source pixel 0 is R=255, G=0, B=0, so in B,G,R,A order it reads 0,0,255,255.
  EXPECT_EQ(color[0], (Pixel{0, 0, 255, 255}));
  // Pixel 1 is fully transparent, so only its alpha is checked and its colour bytes are left open.
  EXPECT_EQ(color[1][3], 0);
  EXPECT_EQ(color[2], (Pixel{255, 0, 0, 128}));
  EXPECT_EQ(color[3], (Pixel{0, 255, 0, 255}));
  // Only the fully transparent pixel 1 gets a non-zero mask. Pixel 2, with alpha 128, counts as
  // opaque and gets 0.
  EXPECT_THAT(pixels_of(icon->mask), ElementsAre(Pixel{0, 0, 0, 0}, Pixel{255, 255, 255, 0},
                                                 Pixel{0, 0, 0, 0}, Pixel{0, 0, 0, 0}));
}

TEST(LoadIcon, ScalesToTheRequestedSize) {
  auto image = png(8, 8, std::vector<Pixel>(64, Pixel{20, 61, 89, 255}));

  auto icon = load_icon(image, 3, 5);

  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 3u);
  EXPECT_EQ(icon->height, 5u);
  // A uniform image keeps its colour under any scaling, so all 3*5=15 pixels must be the source's
  // 20,61,89 reversed.
  EXPECT_THAT(pixels_of(icon->color), ElementsAreArray(std::vector<Pixel>(15, {89, 61, 20, 255})));
}

TEST(LoadIcon, ImageWithoutAlphaIsOpaque) {
  // The zero fourth bytes would mean transparent, but they are dropped because the PNG is written
  // with 3 channels.
  auto image = png(2, 1, {{1, 2, 3, 0}, {4, 5, 6, 0}}, false);

  auto icon = load_icon(image, 2, 1);

  ASSERT_TRUE(icon) << icon.error();
  EXPECT_THAT(pixels_of(icon->color), ElementsAre(Pixel{3, 2, 1, 255}, Pixel{6, 5, 4, 255}));
  // Each(0) runs over the raw mask bytes, so every byte must be 0 because no pixel is transparent.
  EXPECT_THAT(icon->mask, Each(0));
}

TEST(LoadIcon, RefusesDataThatIsNoPngAndSizesThatAreNone) {
  // These bytes begin with a GIF signature rather than a PNG one. Only a substring of the error is
  // required.
  const std::vector<std::uint8_t> garbage = {'G', 'I', 'F', '8', '9', 'a', 0, 1, 2};
  auto undecodable = load_icon(garbage, 32, 32);
  ASSERT_FALSE(undecodable);
  EXPECT_THAT(undecodable.error(), HasSubstr("the icon image cannot be decoded"));

  auto image = png(1, 1, {{0, 0, 0, 255}});
  // A zero width is refused even though the image itself decodes. The message gives the requested
  // size as width x height.
  auto empty = load_icon(image, 0, 32);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "icon size 0x32 is not usable");
}

TEST(ImageSize, IsTheSizeThePngIsDrawnAt) {
  auto size = image_size(png(3, 2, std::vector<Pixel>(6, Pixel{1, 2, 3, 255})));
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->width, 3);
  EXPECT_EQ(size->height, 2);

  const std::vector<std::uint8_t> garbage = {'G', 'I', 'F', '8', '9', 'a', 0, 1, 2};
  auto undecodable = image_size(garbage);
  ASSERT_FALSE(undecodable);
  EXPECT_THAT(undecodable.error(), HasSubstr("the icon image cannot be decoded"));
}

}  // namespace
}  // namespace veyla::platform
