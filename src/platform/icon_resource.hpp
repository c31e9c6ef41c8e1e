#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace veyla::platform {

struct IconSize {
  int width = 0;
  int height = 0;
};

// The system's large-icon size, as the window manager would ask for it.
IconSize large_icon_size();

// An icon in the shape the system's icon API hands it back: colour pixels B,G,R,A and a mask
// bitmap of 4 bytes a pixel whose first byte is 0 where the icon is opaque; rows top to bottom.
struct IconBitmaps {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> color;
  std::vector<std::uint8_t> mask;
};

// The width and height of an icon image (PNG).
std::expected<IconSize, std::string> image_size(std::span<const std::uint8_t> image);

// Decodes an icon image (PNG) and scales it to width x height.
std::expected<IconBitmaps, std::string> load_icon(std::span<const std::uint8_t> image,
                                                  std::uint32_t width, std::uint32_t height);

}  // namespace veyla::platform
