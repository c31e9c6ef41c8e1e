#pragma once

#include <string_view>

#include "shell/app_context.hpp"

namespace veyla::config {

inline constexpr std::string_view kProductName = "Veyla";
inline constexpr std::string_view kIdentifier = "com.tolvarenworks.veyla";
inline constexpr std::string_view kDeepLinkScheme = "tolvarenveyla";

// The fixed configuration the shell is built with, the start page's `assets` moved in. Loads the
// program icon (absent when that fails); throws std::logic_error when a built-in literal does not
// parse, which only a broken build can cause.
shell::AppContext build_app_context(shell::AssetTable assets);

}  // namespace veyla::config
