#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/icon_resource.hpp"
#include "shell/app_context.hpp"

namespace veyla::config {

// One dimension of the large-icon metric; a system that reports less than 1 gets 32.
std::uint32_t icon_dimension(int metric);

// The system's icon bitmaps as R,G,B,A. When every colour pixel has alpha 0 the alpha comes from
// the mask (255 where its first byte is 0, else 0), for as many pixels as both bitmaps hold.
std::expected<shell::IconImage, std::string> icon_image(platform::IconBitmaps bitmaps);

// The program's own icon at the system's large-icon size; nullopt when it cannot be loaded.
std::optional<shell::IconImage> load_default_window_icon();

}  // namespace veyla::config
