/*
 * Decodes UTF-8 as the WHATWG decoder does and classifies code points against tables of inclusive
 * ranges. decode reads one sequence and reports its code point, its byte length and whether it is
 * valid. next_code_point steps one byte past an invalid sequence, while to_valid_utf8 skips the
 * whole maximal invalid subpart and writes one U+FFFD for it. trim_white_space and is_printable
 * are built on the two range tables.
 */
#include "common/unicode.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace veyla {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';
// kReplacement in UTF-8, written in place of each invalid subpart.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Both bounds are inclusive, so a single code point is a range whose first and last are equal.
struct Range {
  char32_t first;
  char32_t last;
};

constexpr std::array kWhiteSpace = {
    Range{0x0009, 0x000D}, Range{0x0020, 0x0020}, Range{0x0085, 0x0085}, Range{0x00A0, 0x00A0},
    Range{0x1680, 0x1680}, Range{0x2000, 0x200A}, Range{0x2028, 0x2029}, Range{0x202F, 0x202F},
    Range{0x205F, 0x205F}, Range{0x3000, 0x3000},
};

// Controls, format characters, surrogates and private use. Separators come from White_Space.
constexpr std::array kNotPrintable = {
    Range{0x0000, 0x001F},   Range{0x007F, 0x009F},   Range{0x00AD, 0x00AD},
    Range{0x0600, 0x0605},   Range{0x061C, 0x061C},   Range{0x06DD, 0x06DD},
    Range{0x070F, 0x070F},   Range{0x0890, 0x0891},   Range{0x08E2, 0x08E2},
    Range{0x180E, 0x180E},   Range{0x200B, 0x200F},   Range{0x202A, 0x202E},
    Range{0x2060, 0x2064},   Range{0x2066, 0x206F},   Range{0xD800, 0xDFFF},
    Range{0xE000, 0xF8FF},   Range{0xFEFF, 0xFEFF},   Range{0xFFF9, 0xFFFB},
    Range{0x110BD, 0x110BD}, Range{0x110CD, 0x110CD}, Range{0x13430, 0x1343F},
    Range{0x1BCA0, 0x1BCA3}, Range{0x1D173, 0x1D17A}, Range{0xE0001, 0xE0001},
    Range{0xE0020, 0xE007F}, Range{0xF0000, 0xFFFFD}, Range{0x100000, 0x10FFFD},
};

// A linear scan over the range table, so the result does not depend on the order of the ranges.
bool in_ranges(std::span<const Range> ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const Range& range) { return c >= range.first && c <= range.last; });
}

struct Decoded {
  char32_t code_point;
  std::size_t length;  // when invalid: the maximal subpart, the bytes that began a valid sequence
  bool valid;
};

// The WHATWG UTF-8 decoder for one sequence: the second byte's bounds exclude overlong forms,
// surrogates and code points above U+10FFFF.
Decoded decode(std::string_view utf8, std::size_t pos) {
  // A position past the end counts as one invalid byte, so the caller's position still moves
  // forward.
  if (pos >= utf8.size()) return {kReplacement, 1, false};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t continuation = 0;
  char32_t code_point = 0;
  // These bounds apply only to the first continuation byte and are reset for later ones. For
  // example, E0 requires A0..BF, so E0 80 80, an overlong form, fails at its second byte.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  // C0 and C1 could only start overlong forms of code points below 0x80, so two-byte leads begin
  // at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation = 2;
    code_point = lead & 0x0F;
    // A0 as the lower bound rules out overlong three-byte forms, and ED's upper bound of 9F rules
    // out the surrogates D800..DFFF.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation = 3;
    code_point = lead & 0x07;
    // F0's lower bound of 90 rules out overlong four-byte forms, and F4's upper bound of 8F stops
    // at U+10FFFF. Leads F5..FF fall through to the invalid branch.
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }

  for (std::size_t i = 1; i <= continuation; ++i) {
    // Here i counts the lead and the continuation bytes accepted so far, which is the maximal
    // subpart. For E2 82 followed by 'x', i is 2.
    if (pos + i >= utf8.size() || byte(pos + i) < lower || byte(pos + i) > upper) {
      return {kReplacement, i, false};
    }
    // Each continuation byte adds six bits. E2 82 AC gives (0x2 << 12) | (0x02 << 6) | 0x2C =
    // U+20AC.
    code_point = (code_point << 6) | (byte(pos + i) & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return {code_point, continuation + 1, true};
}

}  // namespace

bool is_white_space(char32_t c) { return in_ranges(kWhiteSpace, c); }

std::string_view trim_white_space(std::string_view utf8) {
  // begin starts past the end and end starts at zero, so text with no non-white-space code point
  // gives begin >= end and an empty view.
  std::size_t begin = utf8.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const std::size_t start = pos;
    // Invalid bytes decode to U+FFFD, which is not white space, so they stay in the result.
    if (!is_white_space(next_code_point(utf8, pos))) {
      begin = std::min(begin, start);
      end = pos;
    }
  }
  return begin < end ? utf8.substr(begin, end - begin) : std::string_view();
}

bool is_printable(char32_t c) {
  // The mask matches the last two code points of every plane, for example 0x1FFFE and 0x1FFFF as
  // well as 0xFFFE and 0xFFFF.
  if (c > 0x10FFFF || (c & 0xFFFE) == 0xFFFE) return false;
  // The separators are excluded here through White_Space, because kNotPrintable does not list
  // them.
  if (c != U' ' && is_white_space(c)) return false;
  return !in_ranges(kNotPrintable, c);
}

char32_t next_code_point(std::string_view utf8, std::size_t& pos) {
  const Decoded decoded = decode(utf8, pos);
  // An invalid sequence advances by one byte even when decode found a longer maximal subpart.
  // to_valid_utf8 advances by the whole subpart instead.
  pos += decoded.valid ? decoded.length : 1;
  return decoded.code_point;
}

std::string to_valid_utf8(std::string_view bytes) {
  // All-ASCII input is already valid and is copied without decoding.
  if (std::ranges::all_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(bytes);
  }
  std::string out;
  // Valid input keeps its size, but each replaced subpart becomes three bytes. A single invalid
  // byte therefore grows the output beyond this reservation.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded decoded = decode(bytes, pos);
    if (decoded.valid) {
      out.append(bytes.substr(pos, decoded.length));
    } else {
      out.append(kReplacementUtf8);
    }
    // Advancing by the subpart length means E2 82 followed by 'A' gives one U+FFFD and then 'A'.
    pos += decoded.length;
  }
  return out;
}

}  // namespace veyla
