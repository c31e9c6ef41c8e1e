/*
 * Tests open_with_default_handler inside an XDG sandbox. A shell script is registered as the
 * default handler of a test scheme and must receive the URL unchanged. A scheme that nothing
 * handles must give an error naming the URL.
 */
#include "shell/gtk/desktop/opener.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/files.hpp"
#include "shell/gtk/desktop/desktop_entry.hpp"
#include "shell/gtk/desktop/test_bus.hpp"
#include "shell/gtk/desktop/test_xdg.hpp"

namespace veyla::shell::gtk {
namespace {

class OpenerTest : public testing::XdgSandboxTest {};

TEST_F(OpenerTest, TheSchemesDefaultHandlerGetsTheUrl) {
  // A handler program that writes what it was given where the test can see it.
  const auto received = data_home() / "received";
  const auto handler = data_home() / "handler.sh";
  // The script writes to a .part file and renames it, so once received exists it holds the whole
  // URL.
  std::ofstream(handler) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << received.string()
                         << ".part\" && mv \"" << received.string() << ".part\" \""
                         << received.string() << "\"\n";
  // owner_all makes the script executable for its entry's Exec line.
  std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(data_home() / "applications");
  std::ofstream(data_home() / "applications" / "veyla-test-handler.desktop")
      << desktop_entry_text({{"Type", "Application"},
                             {"Name", "Test handler"},
                             {"Exec", exec_command_line(handler, {}) + " %u"},
                             {"MimeType", "x-scheme-handler/veylatest;"}});
  // mimeapps.list in the config home makes the test entry the scheme's default.
  std::ofstream(config_home() / "mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/veylatest=veyla-test-handler.desktop\n";

  ASSERT_TRUE(open_with_default_handler("veylatest://open?path=/app&msg=a%20b"));
  // The handler runs as a separate process, so the test polls until the file appears.
  EXPECT_TRUE(testing::wait_until_iterating([&] { return std::filesystem::exists(received); }));
  EXPECT_EQ(read_whole_file(received), "veylatest://open?path=/app&msg=a%20b");
}

TEST_F(OpenerTest, ASchemeNothingHandlesIsAnError) {
  const auto opened = open_with_default_handler("veylanothing://x");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().starts_with("couldn't open veylanothing://x: ")) << opened.error();
}

}  // namespace
}  // namespace veyla::shell::gtk
