#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veyla::power {

// One service time as a page sends it: two times of day such as "9:30".
struct Window {
  std::string start;
  std::string end;

  bool operator==(const Window&) const = default;
};

// Minutes after midnight (0 to 1439) of a time written as hours, a colon and minutes; each number
// may carry a sign and surrounding white space. Nothing for any other text.
std::optional<std::int32_t> parse_time_of_day(std::string_view text);

struct MinuteSpan {
  std::int32_t start;
  std::int32_t end;
};

// The window in minutes, when both times read and it ends later than it starts (so a window
// across midnight never counts).
std::optional<MinuteSpan> window_minutes(const Window& window);

}  // namespace veyla::power
