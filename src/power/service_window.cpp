/*
 * Parses "hours:minutes" texts into minutes after midnight and makes a span of two of them only
 * when it runs forward within one day. Each number goes through a strict signed reader, then a
 * range check.
 */
#include "power/service_window.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/unicode.hpp"

namespace veyla::power {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A signed 32-bit decimal: an optional "+" or "-", then ASCII digits only.
std::optional<std::int32_t> read_int32(std::string_view text) {
  // One sign at most: a second sign fails the digit check below, so "+-9" and "--9" are refused.
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, is_ascii_digit)) return std::nullopt;

  // Read into 64 bits so values just past the 32-bit range, such as 2147483648, can be read and
  // then refused. Longer runs fail in `from_chars` itself.
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Negating in 64 bits lets "-2147483648" reach the 32-bit minimum without overflow.
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> parse_time_of_day(std::string_view text) {
  // Only the first colon splits, so in "9:30:00" the minutes text "30:00" fails the digit check.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hours = read_int32(trim_white_space(text.substr(0, colon)));
  const auto minutes = read_int32(trim_white_space(text.substr(colon + 1)));
  if (!hours || !minutes) return std::nullopt;
  // For example "9:30" gives 9 * 60 + 30 = 570, while "24:00" and "12:60" are refused here.
  if (*hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59) return std::nullopt;
  return *hours * 60 + *minutes;
}

std::optional<MinuteSpan> window_minutes(const Window& window) {
  const auto start = parse_time_of_day(window.start);
  const auto end = parse_time_of_day(window.end);
  // "23:00" to "1:00" gives 1380 and 60, and an end not after the start is refused.
  if (!start || !end || *end <= *start) return std::nullopt;
  return MinuteSpan{*start, *end};
}

}  // namespace veyla::power
