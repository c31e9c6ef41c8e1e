/*
 * Reorders an RGBA pixel buffer into ARGB byte order, after checking that it holds exactly width ×
 * height × 4 bytes.
 */
#include "shell/gtk/desktop/icon_pixmap.hpp"

namespace veyla::shell::gtk {

std::expected<std::vector<std::uint8_t>, std::string> network_order_argb(const IconImage& icon) {
  // Computed in 64 bits so the product cannot wrap; 16 by 16 gives 1024.
  const auto expected_size = std::uint64_t{icon.width} * icon.height * 4;
  if (icon.rgba.size() != expected_size) {
    return std::unexpected("the icon's RGBA data holds " + std::to_string(icon.rgba.size()) +
                           " bytes, not the " + std::to_string(expected_size) + " of " +
                           std::to_string(icon.width) + " by " + std::to_string(icon.height) +
                           " pixels");
  }
  std::vector<std::uint8_t> argb(icon.rgba.size());
  for (std::size_t i = 0; i < argb.size(); i += 4) {
    // Alpha moves to the front: the bytes 10,20,30,255 become 255,10,20,30.
    argb[i] = icon.rgba[i + 3];
    argb[i + 1] = icon.rgba[i];
    argb[i + 2] = icon.rgba[i + 1];
    argb[i + 3] = icon.rgba[i + 2];
  }
  return argb;
}

}  // namespace veyla::shell::gtk
