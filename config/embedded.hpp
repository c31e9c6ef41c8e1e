#pragma once

#include <cstdint>
#include <span>

namespace veyla::config {

// Files compiled into the program when it is built.
std::span<const std::uint8_t> icon_png();  // the program icon, 256 x 256

}  // namespace veyla::config
