#include "common/script_quote.hpp"

#include <charconv>
#include <cstdint>

#include "common/unicode.hpp"

namespace veyla {

namespace {

void append_unicode_escape(std::string& out, char32_t c) {
  char digits[8];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c), 16);
  out.append("\\u{").append(digits, result.ptr).append("}");
}

}  // namespace

std::string quote_for_script(std::string_view utf8) {
  // Invalid bytes would make the script itself invalid text.
  const std::string text = to_valid_utf8(utf8);
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (is_printable(c)) {
          // Copies the original UTF-8 bytes of this code point, from start to the advanced pos.
          out.append(text, start, pos - start);
        } else {
          append_unicode_escape(out, c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace veyla
