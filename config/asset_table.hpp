#pragma once

#include "shell/assets.hpp"

namespace veyla::config {

// The program's local pages: the start page "/index.html", served from its compressed bytes.
shell::AssetTable build_asset_table();

}  // namespace veyla::config
