/*
 * Parses desktop entry texts with KeyFile::parse and checks which program word
 * application_program_word takes from them, covering Exec quoting, key file escapes, "%%" and
 * which entries count at all.
 */
#include "platform/desktop_entry_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veyla::platform {
namespace {

// A text the key file cannot parse gives nothing, the same answer as an entry that is rejected.
std::optional<std::string> program_word(const std::string& entry_text) {
  const auto entry = KeyFile::parse(entry_text);
  if (!entry) return std::nullopt;
  return application_program_word(*entry);
}

std::string application_with_exec(const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nName=Orvet\nExec=" + exec + "\n";
}

// Two layers of escapes are undone in turn: in "/opt/back\\\\slash/run" the key file makes "\\\\"
// into "\\", then the Exec quoting makes that one '\'. A leading "\s" becomes a space, which is
// then skipped as a blank.
TEST(DesktopEntryReader, TheProgramIsTheFirstWordOfTheExecLine) {
  struct Case {
    std::string exec;  // as the key file holds it
    // Nothing is expected for a quote left open, an empty quoted first word, and an Exec line that
    // is empty or all blanks.
    std::optional<std::string> program;
  } cases[] = {
      {R"("/opt/Veyla Orvet/TolvarenOrvet.exe" %u)", "/opt/Veyla Orvet/TolvarenOrvet.exe"},
      {"/usr/bin/orvet --new-window %U", "/usr/bin/orvet"},
      {"orvet %u", "orvet"},
      {"   /usr/bin/orvet   %u", "/usr/bin/orvet"},
      {R"("/opt/say \"hi\"/run" %u)", R"(/opt/say "hi"/run)"},
      // The key file's own escapes are undone before the Exec quoting: "\\$" is "\$", a '$'.
      {R"("/opt/cost\\$\\`/run")", "/opt/cost$`/run"},
      {R"("/opt/back\\\\slash/run")", R"(/opt/back\slash/run)"},
      {R"("/opt/with\sspace/run" %u)", "/opt/with space/run"},
      {R"(\s/usr/bin/orvet %u)", "/usr/bin/orvet"},
      {R"(/usr/bin/orvet\t%u)", "/usr/bin/orvet"},
      {"/opt/100%%/run %u", "/opt/100%/run"},
      {R"("/opt/Veyla Orvet/run %u)", std::nullopt},
      {R"(/usr/bin/orvet "%u)", std::nullopt},
      {R"("" %u)", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_word(application_with_exec(c.exec)), c.program) << c.exec;
  }
}

// Only the [Desktop Entry] group counts: an Exec in an action group or before any group does not
// start a program.
TEST(DesktopEntryReader, OnlyAVisibleApplicationEntryStartsAProgram) {
  struct Case {
    std::string what;
    std::string text;
    std::optional<std::string> program;
  } cases[] = {
      {"shown", application_with_exec("/opt/orvet") + "Hidden=false\n", "/opt/orvet"},
      {"hidden", application_with_exec("/opt/orvet") + "Hidden=true\n", std::nullopt},
      {"a link", "[Desktop Entry]\nType=Link\nExec=/opt/orvet\n", std::nullopt},
      {"no type", "[Desktop Entry]\nExec=/opt/orvet\n", std::nullopt},
      {"no Exec", "[Desktop Entry]\nType=Application\nTryExec=/opt/orvet\n", std::nullopt},
      {"Exec of an action only",
       "[Desktop Entry]\nType=Application\n[Desktop Action new]\nExec=/opt/orvet\n", std::nullopt},
      {"no group", "Type=Application\nExec=/opt/orvet\n", std::nullopt},
      {"binary", application_with_exec("/opt/orvet") + std::string("\0\x01\xff", 3), std::nullopt},
      {"comments, blanks around '=' and CRLF",
       "# made by hand\r\n\r\n[Desktop Entry]\r\nType = Application\r\n# Exec=/opt/old\r\n"
       "Exec = /opt/orvet %u\r\n",
       "/opt/orvet"},
      {"a repeated key", application_with_exec("/opt/first") + "Exec=/opt/second\n", "/opt/first"},
  };
  // With a repeated key the first value wins; comments, CRLF endings and blanks around '=' do not
  // change the result.
  for (const auto& c : cases) EXPECT_EQ(program_word(c.text), c.program) << c.what;
}

}  // namespace
}  // namespace veyla::platform
