/*
 * Tests XdgDeepLinks inside the XDG sandbox fixture, whose data_home and config_home stand in for
 * the user's folders. Registration must write the exact desktop entry, merge the default into an
 * existing mimeapps.list without losing its other lines, and be what GIO itself reports as the
 * scheme's handler. Invalid schemes and unreadable files must be refused without replacing
 * anything. Links count only when they are the single argument after the program path and of a
 * registered scheme, whether they come from the first start or a later one.
 */
#include "shell/gtk/desktop/xdg_deep_links.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "shell/gtk/desktop/test_xdg.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::XdgSandboxTest;

// The space in the path is why the expected Exec line quotes the executable.
const std::string kExecutable = "/opt/Tolvaren Veyla/veyla";
const std::string kLink = "tolvarenveyla://open?path=/app/x&msg=hi";

// An empty optional and an empty list both give an empty vector here, so the cases also compare
// has_value separately.
std::vector<std::string> texts(const std::optional<std::vector<Url>>& links) {
  std::vector<std::string> result;
  for (const auto& link : links.value_or(std::vector<Url>{})) result.push_back(link.serialize());
  return result;
}

// Every field of the launcher shows up in the expected desktop entry: identifier as file name and
// Icon, name, comment, categories, window class and executable.
Launcher test_launcher(const std::filesystem::path& executable) {
  return {.identifier = "com.example.veyla",
          .name = "Veyla",
          .window_class = "VeylaClass",
          .listing = {.comment = "Records services",
                      .categories = {"AudioVideo", "Recorder"},
                      .icon_png = veyla::testing::program_context().listing.icon_png},
          .executable = executable};
}

class XdgDeepLinksTest : public XdgSandboxTest {
 protected:
  XdgDeepLinks links_for(std::vector<std::string> start_arguments) {
    return XdgDeepLinks(test_launcher(kExecutable), std::move(start_arguments));
  }
};

TEST_F(XdgDeepLinksTest, RegisteringWritesTheLauncherThatTheDesktopTakesAsDefault) {
  // The desktop ignores entries whose program does not exist.
  const auto executable = data_home() / "Tolvaren Veyla" / "veyla";
  std::filesystem::create_directories(executable.parent_path());
  std::ofstream(executable) << "#!/bin/sh\n";
  // owner_all makes the script executable, which the desktop requires before it accepts the entry.
  std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
  const auto mimeapps = config_home() / "mimeapps.list";
  // The existing file has a comment, an unrelated default and a second section; all must survive,
  // with the new default appended at the end of [Default Applications] before the blank line.
  std::ofstream(mimeapps) << "# kept\n[Default Applications]\ntext/html=firefox.desktop\n\n"
                             "[Added Associations]\nimage/png=eog.desktop;\n";
  XdgDeepLinks links(test_launcher(executable), {executable.string()});

  ASSERT_TRUE(links.register_scheme("tolvarenveyla"));

  EXPECT_EQ(read_whole_file(data_home() / "applications" / "com.example.veyla.desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Veyla\n"
            "Comment=Records services\n"
            "Icon=com.example.veyla\n"
            "Exec=\"" +
                executable.string() +
                "\" %u\n"
                "Terminal=false\n"
                "Categories=AudioVideo;Recorder;\n"
                "StartupWMClass=VeylaClass\n"
                "MimeType=x-scheme-handler/tolvarenveyla;\n");
  EXPECT_EQ(read_whole_file(mimeapps),
            "# kept\n[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/tolvarenveyla=com.example.veyla.desktop\n\n"
            "[Added Associations]\nimage/png=eog.desktop;\n");

  // GIO's own lookup, which reads the sandbox folders, must pick our entry as the handler.
  g_autoptr(GAppInfo) handler = g_app_info_get_default_for_uri_scheme("tolvarenveyla");
  ASSERT_NE(handler, nullptr);
  EXPECT_STREQ(g_app_info_get_id(handler), "com.example.veyla.desktop");
}

// "Other" is stored lower-case, and the second registration rewrites the entry with both schemes
// in the order they were registered; mimeapps.list starts from nothing here.
TEST_F(XdgDeepLinksTest, ASecondSchemeJoinsTheFirstInTheEntry) {
  auto links = links_for({kExecutable});
  ASSERT_TRUE(links.register_scheme("tolvarenveyla"));
  ASSERT_TRUE(links.register_scheme("Other"));

  const auto entry = read_whole_file(data_home() / "applications" / "com.example.veyla.desktop");
  EXPECT_NE(entry.value_or("").find("MimeType=x-scheme-handler/tolvarenveyla;"
                                    "x-scheme-handler/other;\n"),
            std::string::npos);
  EXPECT_EQ(read_whole_file(config_home() / "mimeapps.list"),
            "[Default Applications]\n"
            "x-scheme-handler/tolvarenveyla=com.example.veyla.desktop\n"
            "x-scheme-handler/other=com.example.veyla.desktop\n");
}

TEST_F(XdgDeepLinksTest, RefusesWhatItCannotRegisterSafely) {
  auto links = links_for({kExecutable});
  // Rejected by the scheme check, so no file is written for it.
  const auto invalid = links.register_scheme("tolvaren veyla\nx");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "\"tolvaren veyla\nx\" is not a URL scheme");

  // A mimeapps.list that cannot be read is never replaced by one without its lines.
  std::filesystem::create_directories(config_home() / "mimeapps.list");
  const auto unreadable = links.register_scheme("tolvarenveyla");
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(
      unreadable.error().starts_with("couldn't read " + (config_home() / "mimeapps.list").string()))
      << unreadable.error();
  // The folder is still there: the unreadable file was not replaced.
  EXPECT_TRUE(std::filesystem::is_directory(config_home() / "mimeapps.list"));
}

TEST_F(XdgDeepLinksTest, CurrentLinksAreTheOneLinkOfTheSchemeAfterTheProgramPath) {
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> links;
  } cases[] = {
      {"no arguments", {kExecutable}, {}},
      {"one link", {kExecutable, kLink}, {kLink}},
      {"the scheme in capitals", {kExecutable, "TolvarenVeyla://x"}, {"tolvarenveyla://x"}},
      {"a link of another scheme", {kExecutable, "https://example.com/"}, {}},
      {"not a URL", {kExecutable, "open the app"}, {}},
      {"several links", {kExecutable, kLink, "tolvarenveyla://second"}, {}},
      {"a link after another argument", {kExecutable, "--background", kLink}, {}},
      {"only the program path is a link", {kLink}, {}},
  };
  // Each case builds a fresh object, so only its own arguments and the one registered scheme
  // decide the result.
  for (const auto& c : cases) {
    auto links = links_for(c.arguments);
    ASSERT_TRUE(links.register_scheme("tolvarenveyla"));
    const auto current = links.current_links();
    ASSERT_TRUE(current) << c.name;
    EXPECT_EQ(texts(*current), c.links) << c.name;
    // No link must be an empty optional rather than an empty list.
    EXPECT_EQ(current->has_value(), !c.links.empty()) << c.name;
  }
}

TEST_F(XdgDeepLinksTest, ALaterStartsLinkIsEmittedAndBecomesTheCurrentLink) {
  auto links = links_for({kExecutable});
  ASSERT_TRUE(links.register_scheme("tolvarenveyla"));
  std::vector<nlohmann::json> payloads;
  links.on_open_urls([&](const nlohmann::json& payload) { payloads.push_back(payload); });

  links.handle_cli_arguments({kExecutable});
  links.handle_cli_arguments({kExecutable, "https://example.com/"});
  // Two links mean three arguments, which is not a link either.
  links.handle_cli_arguments({kExecutable, kLink, kLink});
  EXPECT_TRUE(payloads.empty());
  // Later starts without a link leave the start arguments' answer, which is none here.
  EXPECT_EQ(links.current_links(), std::nullopt);

  // The single matching link is both emitted, as a one-element JSON array, and kept as the current
  // link.
  links.handle_cli_arguments({kExecutable, kLink});
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0], nlohmann::json::array({kLink}));
  EXPECT_EQ(texts(*links.current_links()), std::vector<std::string>{kLink});
}

// Nothing was registered, so the schemes list is empty and even a well-formed link in the start
// arguments is ignored.
TEST_F(XdgDeepLinksTest, LinksOfASchemeNotRegisteredAreNotOurs) {
  auto links = links_for({kExecutable, kLink});
  EXPECT_EQ(links.current_links(), std::nullopt);
}

}  // namespace
}  // namespace veyla::shell::gtk
