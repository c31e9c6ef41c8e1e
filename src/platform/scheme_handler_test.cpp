/*
 * Tests scheme_handler_program against files written below a temporary folder. XdgSandbox points
 * the environment there, and helpers build desktop entries, default lists and caches. Table-driven
 * cases check which program wins: the order of configuration and data folders, desktop-specific
 * lists, falling past missing, hidden or unusable entries, subfolder ids, the cache, binary and
 * oversized lists, PATH lookup, rereading the environment, and falling back to HOME.
 */
#include "platform/scheme_handler.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::platform {
namespace {

// Points HOME, the XDG variables and PATH at folders below a fresh temporary folder, and puts
// them back when it goes:
//   config  config-one  config-two   ($XDG_CONFIG_HOME, $XDG_CONFIG_DIRS)
//   data    data-one    data-two     ($XDG_DATA_HOME, $XDG_DATA_DIRS)
//   bin-one bin-two                  ($PATH)
// The current desktop is "Orvet:GNOME".
class XdgSandbox {
 public:
  // Each variable is saved before it is changed, so the destructor can put it back or unset it.
  XdgSandbox() {
    set("HOME", "home");
    set("XDG_CONFIG_HOME", "config");
    set("XDG_CONFIG_DIRS", "config-one", "config-two");
    set("XDG_DATA_HOME", "data");
    set("XDG_DATA_DIRS", "data-one", "data-two");
    set("PATH", "bin-one", "bin-two");
    // This one is saved by hand because its value is a list of desktop names, not folders below
    // the sandbox as set builds.
    saved_.emplace_back("XDG_CURRENT_DESKTOP", saved("XDG_CURRENT_DESKTOP"));
    setenv("XDG_CURRENT_DESKTOP", "Orvet:GNOME", 1);
  }
  ~XdgSandbox() {
    // Each name is saved once, so restoring them in saved order leaves every variable as it was
    // found.
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Copying is deleted because each copy would restore the environment again when it went.
  XdgSandbox(const XdgSandbox&) = delete;
  XdgSandbox& operator=(const XdgSandbox&) = delete;

  std::filesystem::path path(const std::string& below) const { return folder_.path() / below; }
  std::filesystem::path write(const std::string& below, const std::string& content) const {
    return folder_.write(below, content);
  }

 private:
  // Tells an unset variable (nullopt) apart from an empty one, so the destructor unsets it rather
  // than setting it to empty.
  static std::optional<std::string> saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  // Joins folders below the sandbox with ':', e.g. set("PATH", "bin-one", "bin-two") gives
  // "<sandbox>/bin-one:<sandbox>/bin-two".
  template <typename... Below>
  void set(const char* name, const std::string& first, const Below&... more) {
    saved_.emplace_back(name, saved(name));
    std::string value = path(first).string();
    ((value += ":" + path(more).string()), ...);
    setenv(name, value.c_str(), 1);
  }

  testing::TempDir folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string application(const std::string& exec, const std::string& more = "") {
  // The " %u" after the program makes every Exec line carry an argument, while the expected
  // results name only the program.
  return "[Desktop Entry]\nType=Application\nName=App\nExec=" + exec + " %u\n" + more;
}

std::string defaults(const std::string& ids, const std::string& scheme = "veyla") {
  // The trailing ';' is the usual list ending. KeyFile::list drops the empty item it leaves.
  return "[Default Applications]\nx-scheme-handler/" + scheme + "=" + ids + ";\n";
}

std::string cache(const std::string& ids) {
  return "[MIME Cache]\nx-scheme-handler/veyla=" + ids + ";\n";
}

using Files = std::vector<std::pair<std::string, std::string>>;  // below the sandbox

TEST(SchemeHandler, FollowsTheDesktopsOrderOfAssociations) {
  // Installed in the last data folder, so that any other can hide them.
  const Files installed = {
      {"data-two/applications/a.desktop", application("/opt/a/run")},
      {"data-two/applications/b.desktop", application("/opt/b/run")},
  };
  // This comment alone is longer than kLargestKeyFileBytes (the limit plus 2 bytes), so any list
  // it is appended to must be skipped.
  const std::string huge_comment = "#" + std::string(kLargestKeyFileBytes, '-') + "\n";
  // Each case names what it shows, the files it adds to the installed ones, and the program
  // expected.
  struct Case {
    std::string what;
    Files files;
    // nullopt where no handler is to be found.
    std::optional<std::filesystem::path> program;
  } cases[] = {
      {"nothing registered", {}, std::nullopt},
      {"the user's list before the system's",
       {{"config/mimeapps.list", defaults("a.desktop")},
        {"config-one/mimeapps.list", defaults("b.desktop")}},
       "/opt/a/run"},
      {"configuration lists before data folder lists",
       {{"config-two/mimeapps.list", defaults("a.desktop")},
        {"data/applications/mimeapps.list", defaults("b.desktop")}},
       "/opt/a/run"},
      {"the user's data folder before the system's",
       {{"data/applications/mimeapps.list", defaults("a.desktop")},
        {"data-one/applications/mimeapps.list", defaults("b.desktop")}},
       "/opt/a/run"},
      {"a desktop's list before the common one",
       {{"config/gnome-mimeapps.list", defaults("b.desktop")},
        {"config/mimeapps.list", defaults("a.desktop")}},
       "/opt/b/run"},
      {"the first current desktop's list first",
       {{"config/orvet-mimeapps.list", defaults("a.desktop")},
        {"config/gnome-mimeapps.list", defaults("b.desktop")}},
       "/opt/a/run"},
      {"an earlier folder's common list before a later folder's desktop list",
       {{"config/mimeapps.list", defaults("a.desktop")},
        {"config-one/gnome-mimeapps.list", defaults("b.desktop")}},
       "/opt/a/run"},
      {"a missing id gives way to the next one listed",
       {{"config/mimeapps.list", defaults("gone.desktop;b.desktop")}},
       "/opt/b/run"},
      {"a list of missing ids gives way to the next list",
       {{"config/mimeapps.list", defaults("gone.desktop")},
        {"config-one/mimeapps.list", defaults("b.desktop")}},
       "/opt/b/run"},
      {"a hidden entry gives way",
       {{"data-one/applications/hidden.desktop", application("/opt/hidden", "Hidden=true\n")},
        {"config/mimeapps.list", defaults("hidden.desktop;b.desktop")}},
       "/opt/b/run"},
      {"the user's hidden entry hides the system's of the same id",
       {{"data/applications/a.desktop", application("/opt/a/run", "Hidden=true\n")},
        {"config/mimeapps.list", defaults("a.desktop;b.desktop")}},
       "/opt/b/run"},
      {"an entry whose program is not on PATH gives way",
       {{"data-one/applications/unfound.desktop", application("no-such-program")},
        {"config/mimeapps.list", defaults("unfound.desktop;b.desktop")}},
       "/opt/b/run"},
      {"a dash of the id stands for a subfolder",
       {{"data-one/applications/orvet/links.desktop", application("/opt/orvet")},
        {"config/mimeapps.list", defaults("orvet-links.desktop")}},
       "/opt/orvet"},
      {"subfolders whose names hold dashes",
       {{"data-one/applications/orvet-tools/deep/links.desktop", application("/opt/orvet")},
        {"config/mimeapps.list", defaults("orvet-tools-deep-links.desktop")}},
       "/opt/orvet"},
      {"ids do not leave the applications folders",
       {{"data-two/outside.desktop", application("/opt/outside")},
        {"config/mimeapps.list", defaults("../outside.desktop;..-outside.desktop;b.desktop")}},
       "/opt/b/run"},
      {"the cache when no list names a default",
       {{"data-one/applications/mimeinfo.cache", cache("gone.desktop;b.desktop")}},
       "/opt/b/run"},
      {"the user's cache before the system's",
       {{"data/applications/mimeinfo.cache", cache("a.desktop")},
        {"data-one/applications/mimeinfo.cache", cache("b.desktop")}},
       "/opt/a/run"},
      {"any list before any cache",
       {{"data-two/applications/mimeapps.list", defaults("b.desktop")},
        {"data/applications/mimeinfo.cache", cache("a.desktop")}},
       "/opt/b/run"},
      {"other groups and other schemes do not count",
       {{"config/mimeapps.list", "[Added Associations]\nx-scheme-handler/veyla=a.desktop;\n" +
                                     defaults("a.desktop", "orvet")}},
       std::nullopt},
      {"a binary list is passed over",
       {{"config/mimeapps.list", defaults("a.desktop") + std::string(1, '\0')},
        {"config-one/mimeapps.list", defaults("b.desktop")}},
       "/opt/b/run"},
      {"a huge list is passed over",
       {{"config/mimeapps.list", defaults("a.desktop") + huge_comment},
        {"config-one/mimeapps.list", defaults("b.desktop")}},
       "/opt/b/run"},
  };
  for (const auto& c : cases) {
    // A fresh sandbox per case keeps each case's files away from the others. The installed entries
    // are written before the case's own files.
    XdgSandbox sandbox;
    for (const auto& [below, content] : installed) sandbox.write(below, content);
    for (const auto& [below, content] : c.files) sandbox.write(below, content);
    // Streaming c.what names the failing case in the test output.
    EXPECT_EQ(scheme_handler_program("veyla"), c.program) << c.what;
  }
}

TEST(SchemeHandler, ABareProgramNameIsLookedUpOnPath) {
  XdgSandbox sandbox;
  // The default list names orvet.desktop, whose Exec line each case below rewrites.
  sandbox.write("config/mimeapps.list", defaults("orvet.desktop"));
  // Only an executable file counts, and the first folder of PATH holding one wins.
  sandbox.write("bin-one/not-executable", "#!/bin/sh\n");
  // bin-one holds a folder and a non-executable file under names that bin-two holds as executable
  // files, so the lookup must pass over the first and take the second.
  std::filesystem::create_directories(sandbox.path("bin-one/a-folder"));
  for (const auto* program :
       {"bin-one/orvet", "bin-two/orvet", "bin-two/not-executable", "bin-two/a-folder"}) {
    auto file = sandbox.write(program, "#!/bin/sh\n");
    // owner_all grants read, write and execute to the owner only, which is enough for the running
    // user to execute the file.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  struct Case {
    std::string exec;
    std::optional<std::filesystem::path> program;
  } cases[] = {
      {"orvet", sandbox.path("bin-one/orvet")},
      {"not-executable", sandbox.path("bin-two/not-executable")},
      {"a-folder", sandbox.path("bin-two/a-folder")},
      {"no-such-program", std::nullopt},
      // An absolute path is given as it stands, whether or not it exists.
      {"/opt/no-such/run", "/opt/no-such/run"},
      {"relative/run", std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same entry file, so only the Exec line differs from one call to the
    // next.
    sandbox.write("data/applications/orvet.desktop", application(c.exec));
    EXPECT_EQ(scheme_handler_program("veyla"), c.program) << c.exec;
  }
}

TEST(SchemeHandler, ReadsTheEnvironmentOnEveryCall) {
  XdgSandbox sandbox;
  sandbox.write("data/applications/a.desktop", application("/opt/a/run"));
  sandbox.write("data/applications/b.desktop", application("/opt/b/run"));
  // Both lists exist from the start, so which one is read depends only on XDG_CONFIG_HOME.
  sandbox.write("config/mimeapps.list", defaults("a.desktop"));
  sandbox.write("elsewhere/mimeapps.list", defaults("b.desktop"));
  EXPECT_EQ(scheme_handler_program("veyla"), "/opt/a/run");

  setenv("XDG_CONFIG_HOME", sandbox.path("elsewhere").c_str(), 1);
  // The second answer differs from the first, which shows that nothing from the first call was
  // kept.
  EXPECT_EQ(scheme_handler_program("veyla"), "/opt/b/run");
}

TEST(SchemeHandler, UnsetOrRelativeUserFoldersFallBackToHome) {
  XdgSandbox sandbox;
  sandbox.write("home/.local/share/applications/mine.desktop", application("/opt/mine"));
  sandbox.write("home/.config/mimeapps.list", defaults("mine.desktop"));
  // With XDG_DATA_HOME and XDG_CONFIG_HOME unset, the user's entries and list are found below HOME
  // at .local/share and .config.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(scheme_handler_program("veyla"), "/opt/mine");

  setenv("XDG_CONFIG_HOME", "config", 1);
  setenv("XDG_DATA_HOME", "", 1);
  // A relative XDG_CONFIG_HOME and an empty XDG_DATA_HOME fall back to HOME as well, so the same
  // program is found.
  EXPECT_EQ(scheme_handler_program("veyla"), "/opt/mine");
}

}  // namespace
}  // namespace veyla::platform
