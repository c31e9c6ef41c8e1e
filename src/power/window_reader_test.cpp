/*
 * Checks read_window and read_windows_argument against fixed JSON texts. Both Window forms give
 * equal values, and time strings pass through unchecked. Each refusal yields its exact message,
 * and argument errors carry the command, the argument and the element index. Every check streams
 * its text into the failure output, so a failing case names itself.
 */
#include "power/window_reader.hpp"

#include <gtest/gtest.h>

namespace veyla::power {
namespace {

using nlohmann::json;

TEST(WindowReader, BothFormsGiveTheSameWindow) {
  const Window nine_to_twelve{"9:00", "12:00"};
  // Member order makes no difference, and neither do extra members such as "label" or the
  // near-name "start_at", since only "start" and "end" are looked up.
  for (const char* text : {
           R"({"start": "9:00", "end": "12:00"})",
           R"({"end": "12:00", "start": "9:00"})",
           R"(["9:00", "12:00"])",
           R"({"start": "9:00", "end": "12:00", "label": "Morning", "start_at": 1})",
       }) {
    auto window = read_window(json::parse(text));
    ASSERT_TRUE(window) << text << ": " << window.error();
    EXPECT_EQ(*window, nine_to_twelve) << text;
  }
}

TEST(WindowReader, TimesAreNotJudgedWhileReading) {
  // A string that is no time at all still reads; reading only checks that both values are strings.
  auto window = read_window(json::parse(R"(["23:00", "late"])"));
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(*window, (Window{"23:00", "late"}));
}

TEST(WindowReader, RefusalsSayWhatWasWrong) {
  // Capitalised names count as missing, and the empty object reports `start` because from_object
  // reads it first.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"end": "12:00"})", "struct Window is missing its member `start`"},
      {R"({"start": "9:00"})", "struct Window is missing its member `end`"},
      {R"({})", "struct Window is missing its member `start`"},
      {R"({"Start": "9:00", "End": "12:00"})", "struct Window is missing its member `start`"},
      {R"({"start": 9, "end": "12:00"})",
       "struct Window: member `start` must be a string, not a number"},
      {R"({"start": "9:00", "end": null})",
       "struct Window: member `end` must be a string, not null"},
      {R"(["9:00"])", "struct Window with 2 elements: got an array of 1"},
      {R"(["9:00", "12:00", "13:00"])", "struct Window with 2 elements: got an array of 3"},
      {R"([])", "struct Window with 2 elements: got an array of 0"},
      {R"(["9:00", ["12:00"]])",
       "struct Window with 2 elements: element 1 must be a string, not an array"},
      {R"([{"start": "9:00"}, "12:00"])",
       "struct Window with 2 elements: element 0 must be a string, not an object"},
      {R"("9:00-12:00")", "struct Window must be an object or an array, not a string"},
      {R"(true)", "struct Window must be an object or an array, not a boolean"},
      {R"(null)", "struct Window must be an object or an array, not null"},
      {R"(1.5)", "struct Window must be an object or an array, not a number"},
  };
  // ASSERT_FALSE ends the test at the first case that wrongly succeeds, before error() could be
  // called on a value.
  for (const auto& c : cases) {
    auto window = read_window(json::parse(c.text));
    ASSERT_FALSE(window) << c.text;
    EXPECT_EQ(window.error(), c.error) << c.text;
  }
}

TEST(WindowReader, TheArgumentIsAnArrayOfWindows) {
  // Elements may mix the two forms, and empty or non-time strings are not refused here.
  auto read = read_windows_argument(
      json::parse(R"([{"start": "9:00", "end": "10:10"}, ["18:00", "19:30"], ["x", ""]])"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (std::vector<Window>{{"9:00", "10:10"}, {"18:00", "19:30"}, {"x", ""}}));

  // An empty array is a valid argument and gives an empty vector, not an error.
  auto empty = read_windows_argument(json::array());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST(WindowReader, AnArgumentErrorNamesTheArgumentAndTheReadersMessage) {
  // A non-array argument gets the whole-argument message; a bad element gets ", element N: " then
  // read_window's message unchanged, with N counted from 0.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"start": "9:00", "end": "12:00"})",
       "command power_set_active_hours: argument `windows` must be an array of struct Window, "
       "not an object"},
      {R"(null)",
       "command power_set_active_hours: argument `windows` must be an array of struct Window, "
       "not null"},
      {R"("9:00")",
       "command power_set_active_hours: argument `windows` must be an array of struct Window, "
       "not a string"},
      {R"([["9:00", "12:00"], {"end": "12:00"}])",
       "command power_set_active_hours: argument `windows`, element 1: struct Window is missing "
       "its member `start`"},
      {R"([["9:00"]])",
       "command power_set_active_hours: argument `windows`, element 0: struct Window with 2 "
       "elements: got an array of 1"},
      {R"([["9:00", "12:00"], 5])",
       "command power_set_active_hours: argument `windows`, element 1: struct Window must be an "
       "object or an array, not a number"},
  };
  for (const auto& c : cases) {
    // The first bad element ends the read, so in [["9:00","12:00"], 5] element 0 reads and element
    // 1's kind is the error.
    auto read = read_windows_argument(json::parse(c.text));
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace veyla::power
