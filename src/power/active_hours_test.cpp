/*
 * Tests the active hours rules through worked window sets, the skipping of invalid windows, the
 * exact command line and script text, and the mapping of exit codes to answers and error texts.
 */
#include "power/active_hours.hpp"

#include <gtest/gtest.h>

namespace veyla::power {

// gtest finds this through argument-dependent lookup, so it has to live in ActiveHours's
// namespace; failures then print "start to end".
void PrintTo(const ActiveHours& hours, std::ostream* out) {
  *out << hours.start << " to " << hours.end;
}

namespace {

using nlohmann::json;

// Each case follows the formula: 9:00 to 10:10 with 18:00 to 19:30 covers minutes 540 to 1170,
// which gives (540-60)/60 = 8 and (1170+119)/60 = 21.
TEST(ActiveHours, WorkedExamples) {
  struct Case {
    std::vector<Window> windows;
    ActiveHours hours;
  } cases[] = {
      {{{"9:00", "12:00"}}, {8, 13}},
      {{{"9:00", "10:10"}, {"18:00", "19:30"}}, {8, 21}},
      {{{"0:30", "1:00"}}, {0, 2}},
      {{{"5:00", "20:00"}}, {4, 21}},
      {{{"3:00", "23:00"}}, {2, 20}},   // 22 hours, cut to 18
      {{{"0:30", "23:30"}}, {0, 18}},   // the end 24 becomes 0, a span of 0, cut to 18
      {{{"5:00", "21:00"}}, {4, 22}},   // 18 hours stay
      {{{"5:00", "22:00"}}, {4, 22}},   // 19 hours, cut to 18
      {{{"22:00", "23:01"}}, {21, 0}},  // an end after 23:00 gives midnight, never later
      {{{"21:00", "23:59"}}, {20, 0}},
      {{{"0:00", "0:01"}}, {0, 2}},
      {{{"1:00", "1:30"}}, {0, 3}},                        // an hour before the start, rounded down
      {{{"18:00", "19:30"}, {"9:00", "10:10"}}, {8, 21}},  // order does not matter
      {{{"9:00", "10:00"}, {"9:30", "20:00"}}, {8, 21}},   // start and end from different windows
  };
  for (const auto& c : cases) {
    // Labels a failing case by the first window's start and the last window's end as written.
    SCOPED_TRACE(c.windows.front().start + " to " + c.windows.back().end);
    const auto hours = active_hours(c.windows);
    ASSERT_TRUE(hours);
    EXPECT_EQ(*hours, c.hours);
  }
}

TEST(ActiveHours, InvalidWindowsAreSkipped) {
  // Only 9:00 to 12:00 is accepted: a window ending before its start, a time without minutes and
  // an empty window are dropped, which leaves 8 to 13.
  const std::vector<Window> windows{
      {"23:00", "1:00"}, {"9:00", "12:00"}, {"6", "22:00"}, {"5:00", "5:00"}};
  EXPECT_EQ(active_hours(windows), (ActiveHours{8, 13}));
}

TEST(ActiveHours, NothingWithoutAValidWindow) {
  // An empty list, and lists holding only reversed, empty, past-24:00 or minute-less windows, all
  // give no hours.
  const std::vector<std::vector<Window>> cases{
      {},
      {{"23:00", "1:00"}},
      {{"9:00", "9:00"}},
      {{"9:00", "24:00"}, {"24:00", "25:00"}},
      {{"9", "10"}},
  };
  for (const auto& windows : cases) EXPECT_EQ(active_hours(windows), std::nullopt);
}

TEST(ActiveHours, CommandLineFillsInTheHours) {
  // Hours are written as plain decimals, and midnight stays 0 rather than 24.
  EXPECT_EQ(
      active_hours_command_line({7, 0}),
      R"(reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v SetActiveHours /t REG_DWORD /d 1 /f)"
      R"( && reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v ActiveHoursStart /t REG_DWORD /d 7 /f)"
      R"( && reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v ActiveHoursEnd /t REG_DWORD /d 0 /f)"
      R"( && reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v SmartActiveHoursState /t REG_DWORD /d 0 /f)"
      R"( && reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v ActiveHoursStart /t REG_DWORD /d 7 /f)"
      R"( && reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v ActiveHoursEnd /t REG_DWORD /d 0 /f)");
}

TEST(ActiveHours, ScriptDoublesSingleQuotes) {
  const std::string prefix = "try { $p = Start-Process -FilePath cmd.exe -ArgumentList '/c ";
  const std::string suffix =
      "' -Verb RunAs -WindowStyle Hidden -Wait -PassThru; exit $p.ExitCode } catch { exit 1223 }";
  EXPECT_EQ(powershell_script("reg add x && reg add y"),
            prefix + "reg add x && reg add y" + suffix);
  // Each single quote becomes two, so the pair '' becomes four quotes.
  EXPECT_EQ(powershell_script("echo 'a' ''"), prefix + "echo ''a'' ''''" + suffix);
  // An empty command line leaves only the fixed text around an empty /c argument.
  EXPECT_EQ(powershell_script(""), prefix + suffix);
}

TEST(ActiveHours, PowerShellArguments) {
  // The whole script travels as the one argument after -Command.
  EXPECT_EQ(powershell_arguments("exit 0"),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-Command", "exit 0"}));
}

TEST(ActiveHours, AnswerFromTheExitCode) {
  const std::string permission =
      "Windows didn't get permission (the admin prompt was closed or declined). Press the button "
      "again and choose Yes.";
  struct Case {
    std::uint32_t code;
    std::expected<json, std::string> answer;
  } cases[] = {
      {0, json{{"end", 13}, {"ok", true}, {"start", 8}}},
      {1223, std::unexpected(permission)},
      {1, std::unexpected("Windows couldn't save the active hours (code 1).")},
      {5, std::unexpected("Windows couldn't save the active hours (code 5).")},
      {0x7FFFFFFF, std::unexpected("Windows couldn't save the active hours (code 2147483647).")},
      {0x80070005, std::unexpected("Windows couldn't save the active hours (code -2147024891).")},
      {0x80000000, std::unexpected("Windows couldn't save the active hours (code -2147483648).")},
      {0xFFFFFFFF, std::unexpected("Windows couldn't save the active hours (code -1).")},
  };
  // Codes from 0x80000000 up print as negative 32-bit values, so 0xFFFFFFFF shows as -1; only 1223
  // gets the permission text.
  for (const auto& c : cases) EXPECT_EQ(active_hours_answer(c.code, {8, 13}), c.answer) << c.code;
}

TEST(ActiveHours, SuccessKeysInByteOrder) {
  // nlohmann::json objects keep keys sorted by default, so dump gives end, ok, start in that
  // order.
  EXPECT_EQ(active_hours_answer(0, {0, 18})->dump(), R"({"end":18,"ok":true,"start":0})");
}

}  // namespace
}  // namespace veyla::power
