/*
 * Points HOME and the XDG data, config and cache variables at one temporary folder the first time
 * a test asks for a folder. Before each test, the data and config folders are emptied.
 */
#include "shell/gtk/desktop/test_xdg.hpp"

#include <cstdlib>

#include "tests/support/temp_dir.hpp"

namespace veyla::shell::gtk::testing {

namespace {

const std::filesystem::path& sandbox() {
  // Runs once per process, on the first call; later calls return the same root.
  static const auto root = [] {
    static veyla::testing::TempDir folder;  // removed when the process ends
    setenv("HOME", folder.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder.path() / "cache").c_str(), 1);
    return folder.path();
  }();
  return root;
}

}  // namespace

void XdgSandboxTest::SetUp() {
  // Only data and config are emptied; cache and HOME keep whatever earlier tests left there.
  for (const auto& folder : {data_home(), config_home()}) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
}

std::filesystem::path XdgSandboxTest::data_home() { return sandbox() / "data"; }

std::filesystem::path XdgSandboxTest::config_home() { return sandbox() / "config"; }

}  // namespace veyla::shell::gtk::testing
