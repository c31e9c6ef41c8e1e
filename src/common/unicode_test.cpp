/*
 * Pins the behaviour of the Unicode helpers. The tests check the exact White_Space set, trimming
 * at the two ends only, printability at and just outside each range boundary, and the two
 * different ways invalid UTF-8 is stepped over.
 */
#include "common/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veyla {
namespace {

TEST(UnicodeTest, WhiteSpaceIsExactlyTheUnicodeSet) {
  // Every member of the White_Space set is listed, including both ends of U+2000..U+200A.
  for (const char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A,
                           0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  // These are neighbours of the set and code points that look like spaces, such as U+200B and
  // U+FEFF, none of which are White_Space.
  for (const char32_t c :
       {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x180E, 0x1FFF, 0x200B, 0x2060, 0x3001, 0xFEFF}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTest, TrimRemovesUnicodeWhiteSpaceOnlyAtTheEnds) {
  const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"\u3000app.example.com\u00A0", "app.example.com"},
      {" \t\u2028 a \u3000 b\u2003\n", "a \u3000 b"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not White_Space
      {"\xFF ", "\xFF"},                   // invalid bytes are text
      {"\u3000 \u00A0\n", ""},
      {"", ""},
      {"x", "x"},
  };
  // trim_white_space returns a view into c.text, which is compared here by content.
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
  }
}

TEST(UnicodeTest, Printable) {
  // U+05FF, U+2065, U+FFFC, U+E0002 and U+E0080 sit just outside ranges in kNotPrintable, so they
  // must stay printable.
  for (const char32_t c : {U'a', U' ', U'~', U'\'', U'é', U'中', U'\uFFFD', U'\U0001F600',
                           U'\u05FF', U'\u2065', U'\uFFFC', U'\U000E0002', U'\U000E0080'}) {
    EXPECT_TRUE(is_printable(c)) << std::hex << static_cast<unsigned>(c);
  }
  // The list covers both ends of each non-printable range and every White_Space character except
  // U+0020. It also includes the last two code points of planes 0, 1 and 16, and 0x110000, the
  // first value above U+10FFFF.
  for (const char32_t c :
       {0x00,    0x07,    0x1F,    0x7F,    0x85,    0x9F,     0xA0,     0xAD,     0x0600,  0x0605,
        0x061C,  0x06DD,  0x070F,  0x0890,  0x08E2,  0x1680,   0x180E,   0x2000,   0x200B,  0x200F,
        0x2028,  0x2029,  0x202A,  0x202E,  0x202F,  0x205F,   0x2060,   0x2064,   0x2066,  0x206F,
        0x3000,  0xD800,  0xDFFF,  0xE000,  0xF8FF,  0xFEFF,   0xFFF9,   0xFFFB,   0xFFFE,  0xFFFF,
        0x110BD, 0x110CD, 0x13430, 0x1343F, 0x1BCA0, 0x1BCA3,  0x1D173,  0x1D17A,  0x1FFFE, 0x1FFFF,
        0xE0001, 0xE0020, 0xE007F, 0xF0000, 0xFFFFD, 0x100000, 0x10FFFD, 0x10FFFF, 0x110000}) {
    EXPECT_FALSE(is_printable(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTest, NextCodePointDecodesAndAdvances) {
  // The text holds one code point of each UTF-8 length from 1 to 4 bytes, so pos moves to 1, 3, 6
  // and 10.
  const std::string text = "a\u00E9\u4E2D\U0001F600";
  std::vector<std::pair<char32_t, std::size_t>> steps;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    steps.emplace_back(c, pos);
  }
  const std::vector<std::pair<char32_t, std::size_t>> expected = {
      {U'a', 1}, {U'\u00E9', 3}, {U'\u4E2D', 6}, {U'\U0001F600', 10}};
  EXPECT_EQ(steps, expected);
}

TEST(UnicodeTest, InvalidSequencesYieldReplacementAndAdvanceOneByte) {
  // Every case advances exactly one byte, even "\xE2\x82", whose maximal subpart is two bytes
  // long.
  for (const std::string bytes : {
           "\x80",              // lone continuation byte
           "\xC0\x80",          // overlong
           "\xE0\x80\x80",      // overlong
           "\xED\xA0\x80",      // surrogate
           "\xF4\x90\x80\x80",  // above U+10FFFF
           "\xF8\x88\x80\x80",  // no such lead byte
           "\xE2\x82",          // cut short
           "\xE2\x82x",
       }) {
    std::size_t pos = 0;
    EXPECT_EQ(next_code_point(bytes, pos), U'\uFFFD');
    EXPECT_EQ(pos, 1u);
  }
}

// Unlike next_code_point, to_valid_utf8 replaces whole maximal subparts. F0 9F 98 is a prefix of a
// four-byte sequence and gives one U+FFFD, while ED A0 80 fails at A0 and gives three.
TEST(UnicodeTest, ToValidUtf8ReplacesEachMaximalInvalidSubpart) {
  const struct {
    std::string bytes;
    std::string valid;
  } cases[] = {
      {"caf\u00E9 \U0001F600", "caf\u00E9 \U0001F600"},
      {"\xE2\x82"
       "A",
       "\uFFFD"
       "A"},  // a cut-short sequence is one replacement
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xC0\x80", "\uFFFD\uFFFD"},  // the lead byte can start nothing valid with 0x80
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace veyla
