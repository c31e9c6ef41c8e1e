/*
 * Checks windows_command_line against the expected command lines for quoting, quote escaping and
 * backslash doubling.
 */
#include "power/windows_command_line.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veyla::power {
namespace {

TEST(WindowsCommandLine, QuotesByTheRunTimeRules) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  } cases[] = {
      {{}, ""},
      {{"powershell.exe", "-NoProfile"}, "powershell.exe -NoProfile"},
      {{"a", "", "b"}, R"(a "" b)"},
      {{"two words"}, R"("two words")"},
      {{"tab\there"}, "\"tab\there\""},
      {{"say \"hi\""}, R"("say \"hi\"")"},
      {{"\"quoted\""}, R"(\"quoted\")"},
      {{R"(C:\Program Files\)"}, R"("C:\Program Files\\")"},
      {{R"(C:\folder\)"}, R"(C:\folder\)"},
      {{R"(a\\b c)"}, R"("a\\b c")"},
      {{R"(a\"b)"}, R"(a\\\"b)"},
      {{R"(a\\"b c)"}, R"("a\\\\\"b c")"},
      {{"new\nline"}, "new\nline"},
      {{"-Command", "try { exit 'x' }"}, R"(-Command "try { exit 'x' }")"},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_command_line(c.arguments), c.line) << c.line;
}

}  // namespace
}  // namespace veyla::power
