/*
 * Tests `power_set_active_hours` against fake powershell.exe shell scripts, so the command line,
 * the answers for each exit code and the PATH lookup can all be checked on a POSIX system. Whether
 * the fake's record file exists proves whether anything was started. The fixture gives the test a
 * PATH of its own and restores the previous value afterwards.
 */
#include "power/set_active_hours.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "tests/support/temp_dir.hpp"

namespace veyla::power {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::StartsWith;

// The error text when no runnable powershell.exe is found on PATH.
constexpr std::string_view kNotFound =
    "Couldn't start PowerShell: powershell.exe is not in any folder of PATH";

// PATH points into a folder of the test's own while the fixture lives. The fake powershell.exe
// records its arguments, NUL-terminated, and then ends as the test tells it.
class SetActiveHours : public ::testing::Test {
 protected:
  SetActiveHours() {
    // An unset PATH stays an empty optional, so the destructor unsets it rather than setting an
    // empty string.
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    use_path(folder("bin").string());
  }
  ~SetActiveHours() override {
    saved_path_ ? setenv("PATH", saved_path_->c_str(), 1) : unsetenv("PATH");
  }

  fs::path folder(const std::string& name) const {
    // Safe to call again for the same name, so a test can take a folder's path before putting
    // anything in it.
    fs::create_directories(root_.path() / name);
    return root_.path() / name;
  }
  static void use_path(const std::string& path) { setenv("PATH", path.c_str(), 1); }

  fs::path record() const { return root_.path() / "arguments"; }

  void install_fake(const fs::path& folder, const std::string& ending) const {
    const auto program = folder / "powershell.exe";
    // printf's '%s\0' format writes each argument followed by a NUL, which keeps arguments with
    // spaces or line breaks apart. The script then runs the test's ending, such as "exit 1".
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record().string() << "'\n"
                           << ending << "\n";
    // Owner read, write and execute; without execute the lookup passes the file over.
    fs::permissions(program, fs::perms::owner_all);
  }

  std::optional<std::vector<std::string>> recorded_arguments() const {
    std::ifstream in(record(), std::ios::binary);
    // No record file means the fake never ran.
    if (!in) return std::nullopt;
    std::vector<std::string> arguments;
    // Splitting at each NUL yields one string per argument; the final NUL ends the last one
    // without adding an empty extra.
    for (std::string argument; std::getline(in, argument, '\0');) arguments.push_back(argument);
    return arguments;
  }

 private:
  testing::TempDir root_;
  std::optional<std::string> saved_path_;
};

// One service time from 9:00 to 12:00, which gives start 8 and end 13 both in the answer and in
// the script.
const json kNineToTwelve = json::parse(R"([{"start": "9:00", "end": "12:00"}])");

TEST_F(SetActiveHours, StartsPowerShellWithTheScript) {
  install_fake(folder("bin"), "exit 0");
  auto answer = power_set_active_hours(kNineToTwelve);
  ASSERT_TRUE(answer) << answer.error();
  // nlohmann::json keeps object keys sorted, so the dumped text is fixed.
  EXPECT_EQ(answer->dump(), R"({"end":13,"ok":true,"start":8})");
  // The script runs cmd.exe elevated with -Verb RunAs, waits and exits with the child's exit code.
  // Any error thrown inside the try exits with 1223 instead.
  EXPECT_EQ(
      recorded_arguments(),
      (std::vector<std::string>{
          "-NoProfile",
          "-NonInteractive",
          "-ExecutionPolicy",
          "Bypass",
          "-Command",
          R"(try { $p = Start-Process -FilePath cmd.exe -ArgumentList '/c )"
          R"(reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v SetActiveHours /t REG_DWORD /d 1 /f)"
          R"( && reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v ActiveHoursStart /t REG_DWORD /d 8 /f)"
          R"( && reg add HKLM\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate /v ActiveHoursEnd /t REG_DWORD /d 13 /f)"
          R"( && reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v SmartActiveHoursState /t REG_DWORD /d 0 /f)"
          R"( && reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v ActiveHoursStart /t REG_DWORD /d 8 /f)"
          R"( && reg add HKLM\SOFTWARE\Microsoft\WindowsUpdate\UX\Settings /v ActiveHoursEnd /t REG_DWORD /d 13 /f)"
          R"(' -Verb RunAs -WindowStyle Hidden -Wait -PassThru; exit $p.ExitCode } catch { exit 1223 })",
      }));
}

// An exit status here has 8 bits, so 1223 itself cannot come from the fake: the answer for it
// is proven on the exit code alone.
TEST_F(SetActiveHours, AnswersFromHowPowerShellEnded) {
  struct Case {
    std::string ending;
    std::expected<json, std::string> answer;
  } cases[] = {
      {"exit 0", json{{"end", 13}, {"ok", true}, {"start", 8}}},
      {"exit 1", std::unexpected("Windows couldn't save the active hours (code 1).")},
      {"exit 255", std::unexpected("Windows couldn't save the active hours (code 255).")},
      {"kill -KILL $$", std::unexpected("Couldn't start PowerShell: PowerShell ended without an "
                                        "exit code (signal: 9 (SIGKILL))")},
  };
  // A non-zero code becomes a message that carries the code. A shell killed by SIGKILL has no exit
  // code, and the message names the signal under the "Couldn't start PowerShell" prefix.
  for (const auto& c : cases) {
    // The same folder is reused, so each case overwrites the previous fake.
    install_fake(folder("bin"), c.ending);
    EXPECT_EQ(power_set_active_hours(kNineToTwelve), c.answer) << c.ending;
  }
}

TEST_F(SetActiveHours, TakesTheFirstRunnableProgramOnPath) {
  // Written without execute permission, so it exists but cannot run.
  std::ofstream(folder("not-runnable") / "powershell.exe") << "#!/bin/sh\nexit 3\n";
  // A folder named powershell.exe, which the lookup must skip.
  fs::create_directories(folder("a-folder") / "powershell.exe");
  install_fake(folder("bin"), "exit 1");
  install_fake(folder("later"), "exit 2");
  // The answer's code 1 shows that the fake in bin ran, past the earlier entries, and not the one
  // in later.
  use_path("relative:" + folder("not-runnable").string() + ":" + folder("a-folder").string() + ":" +
           folder("bin").string() + ":" + folder("later").string());
  EXPECT_EQ(power_set_active_hours(kNineToTwelve),
            std::unexpected("Windows couldn't save the active hours (code 1)."));
}

TEST_F(SetActiveHours, WithoutPowerShellNothingStarts) {
  std::ofstream(folder("not-runnable") / "powershell.exe") << "#!/bin/sh\nexit 0\n";
  // An unset PATH, an empty PATH, an empty folder and a folder with only a non-runnable file all
  // give the same not-found text.
  for (const std::optional<std::string>& path : {
           std::optional<std::string>(),
           std::optional<std::string>(""),
           std::optional(folder("empty").string()),
           std::optional(folder("not-runnable").string()),
       }) {
    path ? use_path(*path) : (void)unsetenv("PATH");
    EXPECT_EQ(power_set_active_hours(kNineToTwelve), std::unexpected(std::string(kNotFound)))
        << path.value_or("(unset)");
  }
}

TEST_F(SetActiveHours, AProgramThatCannotRunIsAStartFailure) {
  const auto program = folder("bin") / "powershell.exe";
  // Executable, but its interpreter line names a program that does not exist, so the start itself
  // fails with ENOENT's text.
  std::ofstream(program) << "#!/no/such/interpreter\n";
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_EQ(power_set_active_hours(kNineToTwelve),
            std::unexpected(std::string("Couldn't start PowerShell: No such file or directory")));
}

TEST_F(SetActiveHours, NoValidServiceTimeStartsNothing) {
  install_fake(folder("bin"), "exit 0");
  // Lists that give no active hours: an empty list, a time across midnight, one of zero length,
  // times out of range, and times without a colon. The [start, end] pair form is also accepted
  // here.
  for (const char* windows : {
           R"([])",
           R"([{"start": "23:00", "end": "1:00"}])",
           R"([{"start": "9:00", "end": "9:00"}])",
           R"([["24:00", "25:00"], ["9:00", "24:00"]])",
           R"([["9", "10"]])",
       }) {
    EXPECT_EQ(power_set_active_hours(json::parse(windows)),
              std::unexpected(std::string("Add your service times first.")))
        << windows;
  }
  // No record file: PowerShell was never started for any of them.
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(SetActiveHours, AnArgumentErrorStartsNothing) {
  install_fake(folder("bin"), "exit 0");
  // Wrong shapes: an object instead of a list, a pair with one or three times, and a number where
  // a time text belongs.
  for (const char* windows : {
           R"({"start": "9:00", "end": "12:00"})",
           R"([["9:00", "12:00"], ["13:00"]])",
           R"([["9:00", "12:00"], ["13:00", "14:00", "15:00"]])",
           R"([{"start": "9:00", "end": 12}])",
       }) {
    auto answer = power_set_active_hours(json::parse(windows));
    ASSERT_FALSE(answer) << windows;
    EXPECT_THAT(answer.error(), StartsWith("command power_set_active_hours: argument `windows`"));
  }
  // Argument errors stop before PowerShell as well.
  EXPECT_FALSE(fs::exists(record()));
}

// The machine's own PATH: a Linux desktop has no powershell.exe.
TEST(SetActiveHoursOnThisSystem, SaysPowerShellCouldNotStart) {
  // Uses the machine's own PATH. Only the prefix is checked, since the reason after it depends on
  // the system.
  auto answer = power_set_active_hours(kNineToTwelve);
  ASSERT_FALSE(answer);
  EXPECT_THAT(answer.error(), StartsWith("Couldn't start PowerShell: "));
}

}  // namespace
}  // namespace veyla::power
