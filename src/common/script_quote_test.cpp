#include "common/script_quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veyla {
namespace {

TEST(QuoteForScriptTest, EscapesWhatAStringLiteralCannotHold) {
  // Raw literals keep the expected backslashes as written.
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"settings/app#dev-in", R"("settings/app#dev-in")"},
      {R"(say "hi" \ now)", R"("say \"hi\" \\ now")"},
      {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x07", R"("\u{7}")"},
      {"\x1B[0m", R"("\u{1b}[0m")"},
      {"\x7F", R"("\u{7f}")"},
      {"a\u00A0b", R"("a\u{a0}b")"},
      {"\u200B", R"("\u{200b}")"},
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},
      {"\uFEFF", R"("\u{feff}")"},
      {"\U000F0000", R"("\u{f0000}")"},
      {"it's caf\u00E9 \u4E2D \U0001F600", "\"it's caf\u00E9 \u4E2D \U0001F600\""},
      {"https://app.example.com", R"("https://app.example.com")"},
      {"bad\xFF", "\"bad\uFFFD\""},
  };
  // Each failure prints the input that produced it.
  for (const auto& c : cases) {
    EXPECT_EQ(quote_for_script(c.text), c.quoted) << c.text;
  }
}

}  // namespace
}  // namespace veyla
