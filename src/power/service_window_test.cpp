#include "power/service_window.hpp"

#include <gtest/gtest.h>

namespace veyla::power {
namespace {

TEST(TimeOfDay, Reading) {
  const std::optional<std::int32_t> none;
  struct Case {
    std::string text;
    std::optional<std::int32_t> minutes;
  } cases[] = {
      {"9:30", 570},
      {"09:30", 570},
      {"+9:30", 570},
      {"9:030", 570},
      {"9:+30", 570},
      {"7:5", 425},
      {"0:00", 0},
      {"-0:00", 0},
      {"-0:-0", 0},
      {"12:59", 779},
      {"23:59", 1439},
      {"0000000000000000000009:30", 570},
      // white space of any kind around either number, none inside it
      {" 9 : 30 ", 570},
      {"\t9\n:\r30\f", 570},
      {"\u00A09\u3000:\u200330\u2029", 570},
      {"9:3 0", none},
      {"\u200B9:30", none},  // zero width space is not white space
      // out of range
      {"12:60", none},
      {"24:00", none},
      {"-1:00", none},
      {"9:-1", none},
      // one colon, no more and no less, with a number either side
      {"9", none},
      {"930", none},
      {"9.30", none},
      {"9:30:00", none},
      {"", none},
      {":", none},
      {":30", none},
      {"9:", none},
      {" :30", none},
      // signs and digits
      {"+:30", none},
      {"-:30", none},
      {"+-9:30", none},
      {"--9:30", none},
      {"++9:30", none},
      {"9+:30", none},
      {"0x9:30", none},
      {"9e0:30", none},
      {"\u0669:30", none},  // ARABIC-INDIC DIGIT NINE
      {"\uFF19:30", none},  // FULLWIDTH DIGIT NINE
      // overflowing a signed 32-bit number
      {"2147483648:00", none},
      {"9:2147483648", none},
      {"99999999999999999999:00", none},
      {"-2147483649:00", none},
      {"2147483647:00", none},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_time_of_day(c.text), c.minutes) << c.text;
}

TEST(TimeOfDay, AWindowCountsWhenItEndsAfterItStarts) {
  struct Case {
    Window window;
    std::optional<std::pair<std::int32_t, std::int32_t>> minutes;
  } cases[] = {
      {{"9:00", "12:00"}, std::pair{540, 720}},
      {{"0:00", "0:01"}, std::pair{0, 1}},
      {{"9:00", "9:00"}, std::nullopt},
      {{"23:00", "1:00"}, std::nullopt},
      {{"9:00", "24:00"}, std::nullopt},
      {{"9", "10"}, std::nullopt},
      {{"", "10:00"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto minutes = window_minutes(c.window);
    EXPECT_EQ(minutes.transform([](MinuteSpan m) { return std::pair(m.start, m.end); }), c.minutes)
        << c.window.start << " to " << c.window.end;
  }
}

}  // namespace
}  // namespace veyla::power
