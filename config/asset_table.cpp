/*
 * Copies the compressed start-page bytes into a table whose only entry is "/index.html".
 */
#include "config/asset_table.hpp"

#include "config/identity.hpp"

namespace veyla::config {

shell::AssetTable build_asset_table() {
  auto page = start_page_brotli();
  shell::AssetTable table;
  table.entries.emplace("/index.html", std::vector<std::uint8_t>(page.begin(), page.end()));
  return table;
}

}  // namespace veyla::config
