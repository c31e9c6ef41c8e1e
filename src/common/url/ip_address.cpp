/*
 * Reads and writes IP addresses for the URL host parser. IPv4 text of one to four dot-separated
 * parts, each decimal, octal or hex, is folded into one 32-bit value and written as four decimal
 * bytes. IPv6 text is read into eight 16-bit pieces, with an optional "::" and an optional dotted
 * IPv4 tail. It is then written in lower-case hex with the longest zero run compressed.
 */
#include "common/url/ip_address.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace veyla::url_internal {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c, int radix) {
  int value = -1;
  if (is_digit(c)) {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  // A digit too large for the radix is not a digit, so '8' with radix 8 gives -1.
  return value < radix ? value : -1;
}

// One part of an IPv4 address: "0x" starts hex, a leading "0" octal. Values beyond 32 bits are
// held at 2^32, which every caller refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  // "0x7f" and "0177" both read as 127, and "08" fails as octal. A lone "0" is decimal, and "0x"
  // leaves no digits, so it reads as 0.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 32;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    // Clamping keeps the product within 64 bits, at most 2^32 * 16 + 15.
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                     kTooLarge);
  }
  return value;
}

// The result always has at least one part; "1.2." gives "1", "2" and "".
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// The longest run of at least two zero pieces, the first of equal ones.
std::optional<std::size_t> compressed_run(const std::array<std::uint16_t, 8>& pieces) {
  std::optional<std::size_t> best;
  // Starting at 1 with a strict comparison leaves single zero pieces uncompressed and keeps the
  // first of two equally long runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < pieces.size();) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < pieces.size() && pieces[end] == 0) ++end;
    if (end - i > best_length) {
      best = i;
      best_length = end - i;
    }
    i = end;
  }
  return best;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  const std::optional<std::size_t> compress = compressed_run(pieces);
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (compress && i == *compress) {
      // The previous piece already wrote its ':', so one more makes "::", while at the start both
      // colons are needed. [1,0,0,2,0,0,0,3] gives "1:0:0:2::3".
      out += i == 0 ? "::" : ":";
      while (i + 1 < pieces.size() && pieces[i + 1] == 0) ++i;
      continue;
    }
    char hex[4];
    // Four hex digits fit any 16-bit piece, and to_chars writes no leading zeros.
    const auto written = std::to_chars(std::begin(hex), std::end(hex), pieces[i], 16);
    out.append(std::begin(hex), written.ptr);
    if (i + 1 < pieces.size()) out += ':';
  }
  return out;
}

// Reads the dotted IPv4 tail of an IPv6 address into two pieces.
bool read_embedded_ipv4(std::string_view text, std::size_t& pos,
                        std::array<std::uint16_t, 8>& pieces, std::size_t& piece) {
  // The tail fills two pieces, so it must start at piece 6 at the latest.
  if (piece > 6) return false;
  int numbers_seen = 0;
  while (pos < text.size()) {
    if (numbers_seen > 0) {
      if (text[pos] != '.' || numbers_seen >= 4) return false;
      ++pos;
    }
    if (pos >= text.size() || !is_digit(text[pos])) return false;
    int value = -1;
    while (pos < text.size() && is_digit(text[pos])) {
      // A digit after a lone 0 is a leading zero, so "01" fails.
      if (value == 0) return false;  // no leading zeros
      value = (value < 0 ? 0 : value * 10) + (text[pos] - '0');
      if (value > 255) return false;
      ++pos;
    }
    pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + value);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++piece;
  }
  return numbers_seen == 4;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  // With this, "foo.1." is read as ending in "1".
  if (domain.ends_with('.')) domain.remove_suffix(1);  // one final dot ends the name
  if (domain.empty()) return false;
  // Without a dot, rfind gives npos and npos + 1 wraps to 0, which selects the whole domain.
  const std::string_view last = domain.substr(domain.rfind('.') + 1);
  // Any all-decimal label counts, even one that is invalid as octal like "08", so such a domain
  // fails as IPv4 rather than staying a name.
  if (!last.empty() && std::ranges::all_of(last, is_digit)) return true;
  // Otherwise only a label that reads as a number counts: "0x10" and "0x" do, "0xg" does not.
  return ipv4_number(last).has_value();
}

std::optional<std::string> serialized_ipv4(std::string_view text) {
  std::vector<std::string_view> parts = split_on_dots(text);
  // One trailing empty part is dropped, so "1.2.3.4." has four parts.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto number = ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  const std::uint64_t last = numbers.back();
  numbers.pop_back();
  if (std::ranges::any_of(numbers, [](std::uint64_t n) { return n > 255; })) return std::nullopt;
  // The last part fills the bytes the other parts leave, so with one earlier part it must be below
  // 2^24 and with none below 2^32. "127.1" gives (127 << 24) + 1, written as 127.0.0.1.
  if (last >= std::uint64_t{1} << (8 * (4 - numbers.size()))) return std::nullopt;
  std::uint64_t address = last;
  for (std::size_t i = 0; i < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out += '.';
  }
  return out;
}

std::optional<std::string> serialized_ipv6(std::string_view text) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t pos = 0;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    pos = 2;
    // A leading "::" keeps piece 0 zero and marks piece 1 as the place where the pieces read
    // afterwards begin.
    compress = ++piece;
  }
  while (pos < text.size()) {
    if (piece == 8) return std::nullopt;
    if (text[pos] == ':') {
      // This ':' follows one already consumed with the previous piece, so it starts a second "::".
      if (compress) return std::nullopt;
      ++pos;
      // Skipping a piece makes "::" stand for at least one zero piece.
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && digit_value(at(pos), 16) >= 0) {
      value = value * 16 + static_cast<std::uint32_t>(digit_value(text[pos], 16));
      ++pos;
      ++length;
    }
    // A '.' turns the digits just read into the first number of an IPv4 tail, and pos moves back
    // to reread them as decimal.
    if (at(pos) == '.') {
      if (length == 0) return std::nullopt;
      pos -= length;
      if (!read_embedded_ipv4(text, pos, pieces, piece)) return std::nullopt;
      break;
    }
    if (at(pos) == ':') {
      ++pos;
      // A single ':' at the end of the text fails.
      if (pos >= text.size()) return std::nullopt;
    } else if (pos < text.size()) {
      return std::nullopt;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Move the pieces after "::" to the end; the run between them stays zero.
    std::size_t swaps = piece - *compress;
    for (std::size_t last = 7; last != 0 && swaps > 0; --last, --swaps) {
      std::swap(pieces[last], pieces[*compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return serialize_ipv6(pieces);
}

}  // namespace veyla::url_internal
