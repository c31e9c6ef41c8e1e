/*
 * Checks Exec quoting and key file escaping case by case, then parses whole entries back with
 * GLib's key file parser and shell splitting to confirm that the launched argv equals the
 * arguments given.
 */
#include "shell/gtk/desktop/desktop_entry.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veyla::shell::gtk {
namespace {

// ':' and '/' leave an argument bare, while '?' forces quotes, as the two URL cases show.
TEST(QuoteExecArgumentTest, QuotesReservedCharactersAndDoublesPercent) {
  const struct {
    std::string argument;
    std::string quoted;
  } cases[] = {
      {"--background", "--background"},
      {"tolvarenveyla://open/app", "tolvarenveyla://open/app"},
      {"tolvarenveyla://open?path=/app", R"("tolvarenveyla://open?path=/app")"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {"it's", R"("it's")"},
      {R"(C:\x)", R"("C:\\x")"},
      {"$HOME", R"("\$HOME")"},
      {"`id`", R"("\`id\`")"},
      {"100%", "100%%"},
      {"50% off", R"("50%% off")"},
      {"%u", "%%u"},
      {"a;b|c&d", R"("a;b|c&d")"},
      {"~/x", R"("~/x")"},
      {"tab\there", "\"tab\there\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_exec_argument(c.argument), c.quoted) << c.argument;
  }
}

// A blank is escaped only at the start of a value; inside a value it stays as it is.
TEST(EscapeEntryValueTest, EscapesWhatAKeyFileValueCannotHold) {
  const struct {
    std::string value;
    std::string escaped;
  } cases[] = {
      {"Veyla", "Veyla"},
      {"in between", "in between"},
      {" leading", R"(\sleading)"},
      {R"(back\slash)", R"(back\\slash)"},
      {"line\nbreak", R"(line\nbreak)"},
      {"tab\tand\rreturn", R"(tab\tand\rreturn)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_entry_value(c.value), c.escaped) << c.value;
  }
}

// What a desktop would run for the entry's Exec line, read the way GIO reads it: the key file's
// unescaping, the field codes ("%%" is a '%'), then the shell-like splitting.
std::vector<std::string> launched_argv(const std::string& entry) {
  // Each failing step returns a marker string instead of an argv, so the mismatch shows in the
  // test's output.
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_data(file, entry.c_str(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    return {"<not a key file>"};
  }
  g_autofree char* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  std::string expanded;
  // Collapses each "%%" to '%' by skipping its first half; a lone '%' is copied unchanged, so no
  // other field code is expanded here.
  for (const char* p = exec; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') ++p;
    expanded += *p;
  }
  g_auto(GStrv) argv = nullptr;
  // g_shell_parse_argv undoes the quoting, the backslashes and the blanks between words.
  if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) return {"<unparsable>"};
  return std::vector<std::string>(argv, argv + g_strv_length(argv));
}

TEST(ExecCommandLineTest, DesktopsLaunchExactlyTheArguments) {
  // The blank in the path means the executable itself has to be quoted.
  const std::string executable = "/opt/Tolvaren Veyla/veyla";
  const std::vector<std::string> arguments[] = {
      {"--background"},
      {"two words", ""},
      {R"(quote " and backslash \ and \\ two)"},
      {"$HOME `id` 'single'"},
      {"100% and %u", "line\nbreak", "tab\tin"},
      {" leading blank", "trailing blank "},
      {"a;b|c&d<e>f*g?h#i(j)~k"},
  };
  for (const auto& args : arguments) {
    const auto entry = desktop_entry_text({{"Exec", exec_command_line(executable, args)}});
    // The expected argv is the executable followed by the arguments, unchanged.
    std::vector<std::string> expected{executable};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(launched_argv(entry), expected) << entry;
  }
}

TEST(DesktopEntryTextTest, WritesTheGroupAndTheFieldsInOrder) {
  // The backslash is doubled twice: quoting turns C:\x into "C:\\x", and key file escaping then
  // doubles both backslashes again.
  EXPECT_EQ(desktop_entry_text({{"Type", "Application"},
                                {"Exec", exec_command_line("/usr/bin/veyla", {R"(C:\x)"})}}),
            "[Desktop Entry]\n"
            "Type=Application\n"
            R"(Exec=/usr/bin/veyla "C:\\\\x")"
            "\n");
}

}  // namespace
}  // namespace veyla::shell::gtk
