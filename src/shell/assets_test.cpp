/*
 * Checks the built asset table against a real page and against damaged copies of its compressed
 * bytes.
 */
#include "shell/assets.hpp"

#include <gtest/gtest.h>

#include "config/asset_table.hpp"

namespace veyla::shell {
namespace {

TEST(AssetTable, ServesEntriesDecompressedAndNothingElse) {
  auto table = config::build_asset_table();

  auto page = table.read("/index.html");
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(page->ends_with("</html>\r\n"));
  // Lookups are exact: no leading slash is added, no extension or case is folded, and the root has
  // no default page.
  for (auto path : {"index.html", "/index.htm", "/", "", "/INDEX.HTML"}) {
    EXPECT_FALSE(table.read(path)) << path;
  }
}

TEST(AssetTable, CorruptEntriesReadAsNothing) {
  const auto good = config::build_asset_table().entries.at("/index.html");
  auto cut = good;
  cut.resize(good.size() / 2);
  auto trailing = good;
  trailing.push_back(0);
  AssetTable table;
  table.entries = {
      {"/cut", cut}, {"/trailing", trailing}, {"/noise", {0xFF, 0xFF, 0xFF}}, {"/empty", {}}};

  for (auto path : {"/cut", "/trailing", "/noise", "/empty"}) {
    EXPECT_FALSE(table.read(path)) << path;
  }
}

}  // namespace
}  // namespace veyla::shell
