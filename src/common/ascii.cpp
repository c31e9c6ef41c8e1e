/*
 * Lowers ASCII letters one char at a time and compares strings through that lowering.
 */
#include "common/ascii.hpp"

#include <algorithm>

namespace veyla {

// Only 'A' to 'Z' move; every other byte, UTF-8 included, passes unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, {}, [](char c) { return ascii_lower(c); }, [](char c) { return ascii_lower(c); });
}

}  // namespace veyla
