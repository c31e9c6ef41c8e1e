/*
 * Tests XdgStartAtLogin in the XDG sandbox: enable writes the exact entry, repeated enables and
 * disables succeed, is_enabled follows the file, and a plain file where the autostart folder
 * belongs is reported as an error.
 */
#include "shell/gtk/desktop/xdg_start_at_login.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/files.hpp"
#include "shell/gtk/desktop/test_xdg.hpp"

namespace veyla::shell::gtk {
namespace {

class XdgStartAtLoginTest : public testing::XdgSandboxTest {
 protected:
  // A path with a space and one launch argument, so the Exec line shows both quoting and the
  // argument.
  XdgStartAtLogin start_at_login{
      "com.example.veyla", "Veyla", "/opt/Tolvaren Veyla/veyla", {"--background"}};
  std::filesystem::path entry() const {
    return config_home() / "autostart" / "com.example.veyla.desktop";
  }
};

TEST_F(XdgStartAtLoginTest, EnableWritesTheEntryAndDisableRemovesIt) {
  EXPECT_EQ(start_at_login.is_enabled(), false);

  ASSERT_TRUE(start_at_login.enable());
  EXPECT_EQ(read_whole_file(entry()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Veyla\n"
            "Exec=\"/opt/Tolvaren Veyla/veyla\" --background\n"
            "Terminal=false\n");
  EXPECT_EQ(start_at_login.is_enabled(), true);
  // The second write finds the same content and leaves the file alone.
  ASSERT_TRUE(start_at_login.enable());  // again: the same entry
  EXPECT_EQ(start_at_login.is_enabled(), true);

  ASSERT_TRUE(start_at_login.disable());
  EXPECT_FALSE(std::filesystem::exists(entry()));
  EXPECT_EQ(start_at_login.is_enabled(), false);
  EXPECT_TRUE(start_at_login.disable());  // nothing left to remove is no failure
}

TEST_F(XdgStartAtLoginTest, AFolderThatCannotBeMadeIsReported) {
  // The plain file named like the folder makes creating the folder fail.
  std::ofstream(config_home() / "autostart") << "a file where the folder belongs";
  const auto enabled = start_at_login.enable();
  ASSERT_FALSE(enabled);
  EXPECT_TRUE(enabled.error().starts_with("couldn't create the folder " +
                                          (config_home() / "autostart").string()))
      << enabled.error();
  // The test expects no entry and no error when a plain file stands where the autostart folder
  // belongs.
  EXPECT_EQ(start_at_login.is_enabled(), false);
}

}  // namespace
}  // namespace veyla::shell::gtk
