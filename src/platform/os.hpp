#pragma once

#include <string_view>

namespace veyla::platform {

// The operating system's name as pages see it.
inline constexpr std::string_view kOsName = "linux";

}  // namespace veyla::platform
