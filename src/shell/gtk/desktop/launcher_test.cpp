/*
 * Tests the launcher inside an XDG sandbox. The written entry must pass desktop-file-validate with
 * no output at all, and its Icon name must resolve through GTK's icon theme to the written PNG.
 * Registering again through XdgDeepLinks must leave unchanged files untouched, and an icon that is
 * no image must fail before anything is written.
 */
#include "shell/gtk/desktop/launcher.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/files.hpp"
#include "shell/gtk/desktop/test_xdg.hpp"
#include "shell/gtk/desktop/xdg_deep_links.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::XdgSandboxTest;

const std::string kScheme = "tolvarenveyla";

class LauncherTest : public XdgSandboxTest {
 protected:
  // The program's own launcher, for an executable in a folder with a blank in its name.
  static Launcher program_launcher(const std::string& folder = "Tolvaren Veyla") {
    // Only the folder part of /opt/<folder>/veyla varies, so two launchers differ in their
    // executable alone.
    return launcher_for(veyla::testing::program_context(), "/opt/" + folder + "/veyla");
  }
  static std::filesystem::path entry_path(const Launcher& launcher) {
    return data_home() / "applications" / (launcher.identifier + ".desktop");
  }
  static std::filesystem::path icon_path(const Launcher& launcher) {
    // The folder size matches the test program's icon, since write_launcher names the folder after
    // the decoded size.
    return data_home() / "icons/hicolor/256x256/apps" / (launcher.identifier + ".png");
  }
};

TEST_F(LauncherTest, TheProgramsEntryPassesDesktopFileValidate) {
  const auto launcher = program_launcher();
  ASSERT_TRUE(write_launcher(data_home(), launcher, {kScheme}));

  g_autofree char* output = nullptr;
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  const std::string path = entry_path(launcher).string();
  // The validator's path comes from the build; stderr goes to /dev/null and stdout is collected,
  // so any message at all fails the check below.
  const char* argv[] = {VEYLA_DESKTOP_FILE_VALIDATE, path.c_str(), nullptr};
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL,
                           nullptr, nullptr, &output, nullptr, &status, &error))
      << error->message;
  // A non-zero exit fails here and shows what the validator printed.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  EXPECT_STREQ(output, "") << "no errors, warnings or hints";
}

TEST_F(LauncherTest, TheEntrysIconResolvesThroughGtksIconTheme) {
  const auto launcher = program_launcher();
  ASSERT_TRUE(write_launcher(data_home(), launcher, {kScheme}));
  EXPECT_EQ(read_whole_file(icon_path(launcher)),
            std::string(launcher.listing.icon_png.begin(), launcher.listing.icon_png.end()));

  g_autoptr(GKeyFile) entry = g_key_file_new();
  ASSERT_TRUE(
      g_key_file_load_from_file(entry, entry_path(launcher).c_str(), G_KEY_FILE_NONE, nullptr));
  g_autofree char* icon_name = g_key_file_get_string(entry, "Desktop Entry", "Icon", nullptr);
  ASSERT_NE(icon_name, nullptr);
  // GTK must be initialized before an icon theme can be made.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  g_autoptr(GtkIconTheme) theme = gtk_icon_theme_new();  // reads the XDG folders of now
  // A menu's size and the icon's own: the theme finds the one file for both.
  for (const int size : {48, 256}) {
    g_autoptr(GtkIconInfo) found =
        gtk_icon_theme_lookup_icon(theme, icon_name, size, GtkIconLookupFlags{});
    ASSERT_NE(found, nullptr) << size;
    EXPECT_EQ(gtk_icon_info_get_filename(found), icon_path(launcher).string()) << size;
  }
}

// A second start leaves the files alone unless the program folder has moved: desktops watch
// these files and reread each change.
TEST_F(LauncherTest, AStartRewritesOnlyWhatWouldChange) {
  const auto launcher = program_launcher();
  const auto mimeapps = config_home() / "mimeapps.list";
  // The first registration creates the entry, the icon and mimeapps.list; last_write_time below
  // throws if any of them is missing.
  ASSERT_TRUE(XdgDeepLinks(launcher, {}).register_scheme(kScheme));
  // Backdating all three files by 48 hours makes any rewrite show as a changed time.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  for (const auto& file : {entry_path(launcher), icon_path(launcher), mimeapps}) {
    std::filesystem::last_write_time(file, long_ago);
  }

  ASSERT_TRUE(XdgDeepLinks(launcher, {}).register_scheme(kScheme));
  for (const auto& file : {entry_path(launcher), icon_path(launcher), mimeapps}) {
    EXPECT_EQ(std::filesystem::last_write_time(file), long_ago) << file;
  }

  // Only the folder differs, so only the entry's Exec changes; the icon bytes and the
  // mimeapps.list default, which names the same desktop id, stay as they were.
  const auto moved = program_launcher("Veyla elsewhere");
  ASSERT_TRUE(XdgDeepLinks(moved, {}).register_scheme(kScheme));
  EXPECT_NE(std::filesystem::last_write_time(entry_path(moved)), long_ago);
  EXPECT_EQ(read_whole_file(entry_path(moved)), launcher_entry_text(moved, {kScheme}));
  EXPECT_EQ(std::filesystem::last_write_time(icon_path(moved)), long_ago);
  EXPECT_EQ(std::filesystem::last_write_time(mimeapps), long_ago);
}

TEST_F(LauncherTest, AnIconThatIsNoImageIsRefusedBeforeAnythingIsWritten) {
  auto launcher = program_launcher();
  // Nine bytes that no image decoder accepts, so image_size fails before any file is written.
  launcher.listing.icon_png = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  const auto written = write_launcher(data_home(), launcher, {kScheme});
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().starts_with("the program icon: the icon image cannot be decoded"))
      << written.error();
  // The applications folder does not exist, so no entry was written.
  EXPECT_FALSE(std::filesystem::exists(data_home() / "applications"));
}

}  // namespace
}  // namespace veyla::shell::gtk
