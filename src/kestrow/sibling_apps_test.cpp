/*
 * Tests finding and starting a companion program inside a desktop sandbox that has its own data
 * home and scheme registrations. install_recording_program places a program that records how it
 * was run, and recorded_run reads that record back. The tests check which copy ran, in which
 * folder and with what it recorded. They also check that the fallback opens the window labelled
 * orvet or nimbrel when no program counts. Captured log lines show what each failure reports.
 */
#include "kestrow/sibling_apps.hpp"

#include <gtest/gtest.h>

#include "kestrow/engine_windows.hpp"
#include "tests/support/desktop_sandbox.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::kestrow {
namespace {

namespace fs = std::filesystem;

class SiblingApps : public ::testing::Test {
 protected:
  // The path find_sibling_app checks first for ORVET_APP.
  fs::path local_orvet() const {
    return desktop.data_home() / "Programs" / "Tolvaren" / "Veyla Orvet" / "TolvarenOrvet.exe";
  }
  // A folder outside the local programs folder, reachable only through a scheme registration.
  fs::path elsewhere(const std::string& name) const {
    return desktop.data_home() / "opt" / "Veyla Orvet" / name;
  }
  // Opens Orvet as the menu does; true when its program was asked for, false when the fallback
  // opened its page here.
  bool open_orvet_program() {
    EXPECT_TRUE(open_orvet_app(*app, engine));
    return !app->window("orvet");
  }

  testing::DesktopSandbox desktop;
  testing::LogCapture log;
  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  EngineClient engine;
};

TEST_F(SiblingApps, TheLocalProgramsFolderComesFirstAndItsProgramStartsInItsOwnFolder) {
  const auto program = desktop.install_recording_program(local_orvet());
  const auto other = desktop.install_recording_program(elsewhere("TolvarenOrvet.exe"));
  desktop.register_scheme_handler("tolvarenorvet", "\"" + other.string() + "\" %u");

  EXPECT_EQ(find_sibling_app(ORVET_APP), program);
  ASSERT_TRUE(open_orvet_program());
  const auto run = testing::DesktopSandbox::recorded_run(program);
  ASSERT_TRUE(run);
  EXPECT_EQ(*run, (std::vector<std::string>{program.parent_path().string(), "0"}));
  EXPECT_FALSE(fs::exists(other.string() + ".record"));
}

// Only the executable's file name decides, so arguments after it in the registration make no
// difference. Another name or an extra suffix does not count.
TEST_F(SiblingApps, TheSchemesHandlerCountsWhenItIsTheProgramByName) {
  const struct {
    std::string file_name;
    std::string exec_arguments;
    bool installed;
  } cases[] = {
      {"TolvarenOrvet.exe", " %u", true},
      {"tolvarenorvet.EXE", " --from-link %u", true},  // ASCII case is ignored
      {"TolvarenOrvet.exe", "", true},
      {"OtherOrvet.exe", " %u", false},  // a program that took the scheme over
      {"TolvarenOrvet.exe.bak", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name + c.exec_arguments);
    testing::DesktopSandbox fresh;
    const auto program =
        fresh.install_recording_program(fresh.data_home() / "opt" / "Veyla Orvet" / c.file_name);
    fresh.register_scheme_handler("tolvarenorvet",
                                  "\"" + program.string() + "\"" + c.exec_arguments);
    EXPECT_EQ(find_sibling_app(ORVET_APP), c.installed ? std::optional(program) : std::nullopt);
  }
}

// The recorded run matches the local case, so the registration's %u is not passed on.
TEST_F(SiblingApps, AProgramFoundThroughItsSchemeStartsWithoutArguments) {
  const auto program = desktop.install_recording_program(elsewhere("TolvarenOrvet.exe"));
  desktop.register_scheme_handler("tolvarenorvet", "\"" + program.string() + "\" %u");
  ASSERT_TRUE(open_orvet_program());
  EXPECT_EQ(testing::DesktopSandbox::recorded_run(program),
            (std::vector<std::string>{program.parent_path().string(), "0"}));
}

// Folders at both places fail is_file, so the page opens instead of a program.
TEST_F(SiblingApps, WhatIsNotAProgramFileIsNotInstalledAndThePageOpensInstead) {
  fs::create_directories(local_orvet());  // a folder where the file should be
  fs::create_directories(elsewhere("TolvarenOrvet.exe"));
  desktop.register_scheme_handler("tolvarenorvet",
                                  "\"" + elsewhere("TolvarenOrvet.exe").string() + "\"");
  EXPECT_FALSE(find_sibling_app(ORVET_APP));
  EXPECT_FALSE(open_orvet_program());

  // A registration naming a file that doesn't exist fails the is_file check too.
  desktop.register_scheme_handler("tolvarennimbrel", "/gone/TolvarenNimbrel.exe %u");
  EXPECT_FALSE(find_sibling_app(NIMBREL_APP)) << "a registered file that no longer exists";
  ASSERT_TRUE(open_nimbrel_app(*app, engine));
  EXPECT_TRUE(app->window("nimbrel"));
}

// Read and write without execute makes the launch fail after find_sibling_app succeeded. open
// therefore reports success at once, and the fallback opens the page later.
TEST_F(SiblingApps, AProgramThatWontStartIsReportedAndItsPageOpens) {
  const auto program = desktop.install_recording_program(local_orvet());
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(open_orvet_program()) << "found: the caller is told it opens";
  ASSERT_TRUE(testing::wait_until([&] { return app->window("orvet") != nullptr; }))
      << "the fallback did not open Orvet's page";
  // Exactly one log line: the launch failure with its error, ending with the program's path.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("[kestrow] Veyla Orvet didn't open ("));
  EXPECT_TRUE(log.lines()[0].ends_with("): " + program.string()));
}

// The second log line is the fallback's own error, logged by launch_sibling_app after the launch
// failure.
TEST_F(SiblingApps, AFailingFallbackIsReportedToo) {
  const auto program = desktop.install_recording_program(local_orvet());
  fs::permissions(program, fs::perms::owner_read);
  app->window_build_failure = "no display";
  ASSERT_TRUE(open_orvet_program());
  ASSERT_TRUE(testing::wait_until([&] { return log.lines().size() >= 2; }))
      << "the failing fallback was not reported";
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[1], "[kestrow] Couldn't open the orvet window: no display");
}

}  // namespace
}  // namespace veyla::kestrow
