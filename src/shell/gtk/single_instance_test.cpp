/*
 * Runs a helper program in separate processes to check single-instance handover and restart. The
 * first test starts an app with SingleInstancePlugin, runs the helper as a second start with
 * arguments and a working folder, and waits for the plugin's callback. That callback stores what
 * it was handed under a mutex. The other two tests run the helper with no app of their own
 * running. They judge it by its exit status and, for restart, by a journal file it writes.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "common/files.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::run_app;
using testing::run_process;
using testing::test_context;
using testing::wait_until;

constexpr const char* kHelper = VEYLA_GTK_INSTANCE_HELPER;

TEST(SingleInstance, ASecondStartHandsItsArgumentsAndFolderToTheFirstAndEnds) {
  const auto context = test_context();
  const auto& identifier = context.app_config.identifier;
  veyla::testing::TempDir folder;
  // Taken before run_app, so the callback can tell whether it ran on this same thread.
  const auto gtk_thread = std::this_thread::get_id();
  std::mutex mutex;
  // Empty until the callback runs, which is what wait_until polls for.
  std::optional<std::vector<std::string>> handed;
  std::string handed_folder;
  bool on_gtk_thread = false;

  AppBuilder builder;
  builder.plugin(SingleInstancePlugin{
      .on_second_instance = [&](App&, std::vector<std::string> arguments, std::string working) {
        std::lock_guard lock(mutex);
        handed = std::move(arguments);
        handed_folder = std::move(working);
        on_gtk_thread = std::this_thread::get_id() == gtk_thread;
      }});
  run_app(std::move(builder), context, [&](App&) {
    // The whole argument vector, program path first, is expected back unchanged.
    const std::vector<std::string> second{kHelper, "second", identifier,
                                          "tolvarenveyla://open?path=/app"};
    EXPECT_EQ(run_process(second, folder.path()), 0);
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard lock(mutex);
      return handed.has_value();
    }));
    // Locked again because the callback writes these fields from the GTK thread.
    std::lock_guard lock(mutex);
    EXPECT_EQ(*handed, second);
    EXPECT_EQ(std::filesystem::path(handed_folder), folder.path());
    EXPECT_TRUE(on_gtk_thread);
  });
}

TEST(SingleInstance, WithoutAFirstInstanceTheStartRunsItself) {
  testing::use_temporary_home();
  veyla::testing::TempDir folder;
  // The helper's setup fails on purpose when it runs: that it ran shows it did not hand over.
  EXPECT_EQ(run_process({kHelper, "second", test_context().app_config.identifier}, folder.path()),
            1);
}

TEST(Restart, RunsTheProgramAgainAfterACleanEnd) {
  testing::use_temporary_home();
  veyla::testing::TempDir folder;
  const auto journal = folder.path() / "journal";
  // The restarted process must become the first instance again, not hand itself to the old one.
  EXPECT_EQ(run_process({kHelper, "restart", test_context().app_config.identifier, journal},
                        folder.path()),
            0);
  // Two lifetimes in order: the first run and its exit, then the restarted run and its exit.
  EXPECT_EQ(read_whole_file(journal), "first\nexit\nsecond\nexit\n");
}

}  // namespace
}  // namespace veyla::shell::gtk
