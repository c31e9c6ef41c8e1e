#include "common/url/percent_encoding.hpp"

#include <array>
#include <cstdint>

namespace veyla::url_internal {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr std::uint8_t bit(EncodeSet set) { return std::uint8_t(1U << static_cast<int>(set)); }

// For each printable ASCII byte, a bit for each set that holds it.
constexpr std::array<std::uint8_t, 128> kSets = [] {
  std::array<std::uint8_t, 128> sets{};
  const auto add = [&](std::string_view bytes, std::uint8_t to) {
    for (const char c : bytes) sets[static_cast<unsigned char>(c)] |= to;
  };
  const std::uint8_t from_path =
      bit(EncodeSet::path) | bit(EncodeSet::userinfo) | bit(EncodeSet::form);
  const std::uint8_t from_query = bit(EncodeSet::query) | bit(EncodeSet::special_query) | from_path;
  add(" \"<>`", bit(EncodeSet::fragment));
  add(" \"#<>", from_query);
  add("'", bit(EncodeSet::special_query) | bit(EncodeSet::form));
  add("?^`{}", from_path);
  add("/:;=@[\\]|", bit(EncodeSet::userinfo) | bit(EncodeSet::form));
  add("$%&+,!'()~", bit(EncodeSet::form));
  return sets;
}();

}  // namespace

bool in_encode_set(char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte > 0x7E) return true;
  return (kSets[byte] & bit(set)) != 0;
}

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    if (in_encode_set(c, set)) {
      const auto byte = static_cast<unsigned char>(c);
      out += {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    } else {
      out += c;
    }
  }
}

bool is_hex_digit(char c) { return hex_value(c) >= 0; }

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
        is_hex_digit(text[i + 2])) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace veyla::url_internal
