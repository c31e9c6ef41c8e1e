#pragma once

#include <string_view>

namespace veyla::config {
// The host the media window's downloads come from: the same for every build.
inline constexpr std::string_view kMediaHost = "media-downloads.tolvaren.cloud";
}  // namespace veyla::config
