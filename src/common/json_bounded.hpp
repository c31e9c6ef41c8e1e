#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace veyla {

// Deeper values are refused: copying or writing a JSON value recurses once per level, so a
// value nested a hundred thousand deep would overflow the stack.
inline constexpr int kMaxJsonDepth = 128;

// Parses text from outside the program as one JSON value. A discarded value when the text is
// not JSON or nests deeper than kMaxJsonDepth.
nlohmann::json parse_bounded_json(std::string_view text);

}  // namespace veyla
