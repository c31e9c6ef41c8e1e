/*
 * Tests the program entry against a fake backend. They cover the exact matching of the background
 * flag, the plugins and managed state app_main registers and their order, and the hand-over from a
 * second start. They also cover the exit codes for build and setup failures and the stack given to
 * the context thread.
 */
#include "main/app_main.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "kestrow/ctl.hpp"
#include "main/frame_hosts.hpp"
#include "platform/thread.hpp"
#include "power/power_state.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "update/upd.hpp"

namespace veyla::program {
namespace {

TEST(AppMain, BackgroundArgumentMustMatchExactly) {
  // Near misses such as a capital letter, an "=1" suffix or a leading or trailing space must be
  // rejected, while a repeated flag still counts.
  struct Case {
    std::vector<std::string> arguments;
    bool background;
  } cases[] = {
      {{"veyla"}, false},
      {{"veyla", "--background"}, true},
      {{"--background"}, true},
      {{"veyla", "x", "--background", "--background"}, true},
      {{"veyla", "--Background"}, false},
      {{"veyla", "--background=1"}, false},
      {{"veyla", " --background"}, false},
      {{"veyla", "--background "}, false},
  };
  for (const auto& c : cases) {
    // The last argument is printed on failure to tell the cases apart.
    EXPECT_EQ(started_in_background(c.arguments), c.background) << c.arguments.back();
  }
}

TEST(AppMain, RegistersPluginsAndStateInOrder) {
  testing::TempDir data;
  testing::FakeBackend backend;
  // The fake app's data folder points at a temporary folder owned by this test.
  backend.prepare = [&](testing::FakeApp& app) { app.data_dir = data.path(); };
  // The run must finish with 0 before the plugins and state recorded on backend.app can be
  // inspected.
  ASSERT_EQ(app_main(backend, {"veyla"}), 0);
  const auto& plugins = backend.app->plugins();
  // Eight plugins in the order register_plugins adds them; every index below depends on that
  // order.
  ASSERT_EQ(plugins.size(), 8u);
  EXPECT_TRUE(std::holds_alternative<shell::SingleInstancePlugin>(plugins[0]));
  EXPECT_TRUE(std::holds_alternative<shell::DeepLinkPlugin>(plugins[1]));
  const auto& window_state = std::get<shell::WindowStatePlugin>(plugins[2]);
  EXPECT_EQ(window_state.file_name, ".window-state.json");
  EXPECT_EQ(window_state.excluded_labels, (std::set<std::string>{"out-audience", "out-stage"}));
  // Visibility stays out of the remembered mask, checked on its own before the exact mask.
  EXPECT_FALSE(window_state.remembered & shell::WindowStatePlugin::visible);
  EXPECT_EQ(window_state.remembered,
            shell::WindowStatePlugin::size | shell::WindowStatePlugin::position |
                shell::WindowStatePlugin::maximized | shell::WindowStatePlugin::decorations |
                shell::WindowStatePlugin::fullscreen);
  EXPECT_TRUE(std::holds_alternative<shell::OpenerPlugin>(plugins[3]));
  EXPECT_TRUE(std::holds_alternative<shell::DialogPlugin>(plugins[4]));
  EXPECT_EQ(std::get<shell::StartAtLoginPlugin>(plugins[5]).launch_arguments,
            std::vector<std::string>{"--background"});
  EXPECT_TRUE(std::holds_alternative<shell::NotificationPlugin>(plugins[6]));
  EXPECT_TRUE(std::holds_alternative<shell::UpdaterPlugin>(plugins[7]));

  const auto& state = backend.app->state();
  // Each shared value must be reachable under its Guarded type, which is how command_state looks
  // values up.
  EXPECT_TRUE(state.get<Guarded<kestrow::Ctl>>());
  EXPECT_TRUE(state.get<Guarded<update::Upd>>());
  EXPECT_TRUE(state.get<Guarded<FrameHosts>>());
  EXPECT_TRUE(state.get<Guarded<power::Power>>());
}

TEST(AppMain, SecondStartHandsItsArgumentsOnAndShowsTheMainWindow) {
  testing::TempDir data;
  testing::FakeBackend backend;
  backend.prepare = [&](testing::FakeApp& app) { app.data_dir = data.path(); };
  // Started with "--background", so the main window is shown only by the second start below.
  ASSERT_EQ(app_main(backend, {"veyla", "--background"}), 0);
  auto& app = *backend.app;
  const auto& single = std::get<shell::SingleInstancePlugin>(app.plugins()[0]);
  // The working-folder argument is ignored by the handler.
  single.on_second_instance(app, {"veyla", "tolvarenveyla://x?path=/app"}, "/tmp");
  // The whole argument list, program name included, reaches the deep-link plugin unchanged.
  EXPECT_EQ(app.links.cli_arguments.back(),
            (std::vector<std::string>{"veyla", "tolvarenveyla://x?path=/app"}));
  EXPECT_TRUE(app.fake_window("main")->visible());
}

TEST(AppMain, BuildFailureStopsTheProgram) {
  testing::LogCapture log;
  testing::FakeBackend backend;
  backend.build_failure = "no display";
  // The build fails before any loop runs, so the fixed start-failure code comes back with exactly
  // one log line.
  EXPECT_EQ(app_main(backend, {"veyla"}), kFailedStartExitCode);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error while building Veyla: no display"});
}

TEST(AppMain, SetupFailureStopsTheProgram) {
  testing::FakeBackend backend;
  backend.prepare = [](testing::FakeApp& app) { app.window_build_failure = "no window"; };
  // Only a non-zero result is required; the window build error surfaces as the setup error the
  // fake backend records.
  EXPECT_NE(app_main(backend, {"veyla"}), 0);
  EXPECT_EQ(backend.setup_error, "no window");
}

TEST(ContextThread, HasTheRequestedStack) {
  std::size_t stack_size = 0;
  auto ran = platform::run_on_thread_with_stack(kContextThreadStack, [&] {
    pthread_attr_t attributes;
    // pthread_getattr_np is a GNU extension; the reported size may be rounded up, hence the
    // at-least check.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran);
  EXPECT_GE(stack_size, kContextThreadStack);
}

TEST(ContextThread, ReportsWhyItCouldNotStart) {
  // A one-byte stack is below the platform's minimum, so thread creation must fail with a
  // non-empty reason.
  auto ran = platform::run_on_thread_with_stack(1, [] {});
  ASSERT_FALSE(ran);
  EXPECT_FALSE(ran.error().empty());
}

}  // namespace
}  // namespace veyla::program
