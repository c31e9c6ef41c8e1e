/*
 * Turns the embedded PNG into the shell's window icon at the system's large-icon size. The
 * platform loads B,G,R,A bitmaps at that size, and icon_image trims the colour bitmap to width ×
 * height pixels. When no pixel carries alpha it fills alpha from the mask, then swaps to R,G,B,A.
 * Any failure in loading or converting yields nullopt.
 */
#include "config/window_icon.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "config/embedded.hpp"

namespace veyla::config {

std::uint32_t icon_dimension(int metric) {
  // For example, a metric of 0 or -5 gives 32, while 1 and 48 are kept.
  return metric < 1 ? 32 : static_cast<std::uint32_t>(metric);
}

std::expected<shell::IconImage, std::string> icon_image(platform::IconBitmaps bitmaps) {
  const std::size_t pixels = std::size_t{bitmaps.width} * bitmaps.height;
  // Fails before touching the bytes, so a short bitmap is never indexed past its end.
  if (bitmaps.color.size() < pixels * 4) {
    return std::unexpected("the icon's colour bitmap holds fewer than " +
                           std::to_string(bitmaps.width) + "x" + std::to_string(bitmaps.height) +
                           " pixels");
  }
  auto& rgba = bitmaps.color;
  // Drops any bytes past the last row, so the loops below see exactly width × height pixels.
  rgba.resize(pixels * 4);
  bool no_alpha = true;
  // The scan covers every alpha byte; a single nonzero value keeps the bitmap's own alpha and
  // ignores the mask.
  for (std::size_t i = 3; i < rgba.size(); i += 4) no_alpha = no_alpha && rgba[i] == 0;
  if (no_alpha) {
    // Only as many pixels as the mask holds groups of 4 bytes get alpha, so pixels past a short
    // mask stay transparent.
    const std::size_t masked = std::min(pixels, bitmaps.mask.size() / 4);
    for (std::size_t i = 0; i < masked; ++i) rgba[i * 4 + 3] = bitmaps.mask[i * 4] == 0 ? 255 : 0;
  }
  // Swaps bytes 0 and 2 of each pixel, turning B,G,R,A into R,G,B,A.
  for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  return shell::IconImage{bitmaps.width, bitmaps.height, std::move(rgba)};
}

std::optional<shell::IconImage> load_default_window_icon() {
  const auto size = platform::large_icon_size();
  auto bitmaps =
      platform::load_icon(icon_png(), icon_dimension(size.width), icon_dimension(size.height));
  if (!bitmaps) return std::nullopt;
  auto image = icon_image(std::move(*bitmaps));
  if (!image) return std::nullopt;
  return std::move(*image);
}

}  // namespace veyla::config
