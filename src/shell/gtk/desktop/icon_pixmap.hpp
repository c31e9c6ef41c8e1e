#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/app_context.hpp"

namespace veyla::shell::gtk {

// The icon's pixels as a tray icon pixmap wants them: ARGB32 in network byte order (A, R, G, B
// for each pixel), rows top to bottom. An error when the RGBA data does not fit the size.
std::expected<std::vector<std::uint8_t>, std::string> network_order_argb(const IconImage& icon);

}  // namespace veyla::shell::gtk
