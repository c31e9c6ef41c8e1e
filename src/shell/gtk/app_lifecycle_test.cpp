/*
 * Drives GtkApp through run_app from a driver thread while the loop runs on the test's own thread.
 * Each test checks one part of the lifecycle contract: setup ordering and failure, post versus
 * spawn threads and ordering, window building, exit requests and prevention, last-window and
 * SIGTERM endings, use after the loop has ended, task lifetime during destruction, monitors,
 * folders and the updater plug-in. RunEvents records what the run-event handler saw, under a
 * mutex, because the driver thread reads it while the GTK thread writes it.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "tests/support/log_capture.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::on_gtk_thread;
using testing::run_app;
using testing::test_context;
using testing::wait_until;

// What the run-event handler saw, in order: "request", "request 3", "exit".
class RunEvents {
 public:
  // `prevent` decides, for each exit request's code, whether the handler prevents it.
  explicit RunEvents(std::function<bool(std::optional<int>)> prevent = {})
      : prevent_(std::move(prevent)) {}

  // The handler captures `this`, so the RunEvents must outlive the run it is given to.
  RunEventHandler handler() {
    return [this](App&, RunEvent& event) {
      std::lock_guard lock(mutex_);
      if (auto* request = std::get_if<ExitRequest>(&event)) {
        // A request with a code is recorded as "request N" and one without a code as "request", so
        // tests can tell a window-close request from an exit(N).
        seen_.push_back(request->code ? "request " + std::to_string(*request->code) : "request");
        // With no prevent function the request is left as it came, so it goes ahead.
        if (prevent_) request->prevent = prevent_(request->code);
      } else {
        seen_.push_back("exit");
      }
    };
  }
  // Returns a copy so the caller can inspect it without holding the lock while the handler
  // appends.
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::function<bool(std::optional<int>)> prevent_;
  // mutable so that the const seen() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

// Hidden windows of about:blank keep these tests free of network access and visible UI.
WindowSpec blank_window(std::string label) {
  return {.label = std::move(label), .content = *Url::parse("about:blank"), .visible = false};
}

// The setup callback records its thread and a snapshot of the events at that moment; an empty
// snapshot proves that no run event came before setup.
TEST(GtkApp, SetupRunsOnTheGtkThreadBeforeAnyRunEvent) {
  RunEvents events;
  std::thread::id setup_thread;
  std::vector<std::string> seen_at_setup{"unset"};
  AppBuilder builder;
  builder.setup = [&](App&) -> std::expected<void, std::string> {
    setup_thread = std::this_thread::get_id();
    seen_at_setup = events.seen();
    return {};
  };
  const int code = run_app(
      std::move(builder), test_context(), [](App&) {}, events.handler());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(setup_thread, std::this_thread::get_id());
  EXPECT_TRUE(seen_at_setup.empty());
  // A driver that returns at once still ends the run through an exit request with code 0, followed
  // by the exit event.
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"request 0", "exit"}));
}

// Setup returning an error gives exit code 1, never calls the driver and emits no run events.
TEST(GtkApp, AFailingSetupEndsTheRunWithoutRunEvents) {
  RunEvents events;
  AppBuilder builder;
  builder.setup = [](App&) -> std::expected<void, std::string> {
    return std::unexpected("app icon");
  };
  bool drove = false;
  const int code = run_app(
      std::move(builder), test_context(), [&](App&) { drove = true; }, events.handler());
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(drove);
  EXPECT_TRUE(events.seen().empty());
}

// Both checks count rather than assert inside the jobs, so a job on the wrong thread shows as a
// shortfall from 3.
TEST(GtkApp, PostRunsOnTheGtkThreadAndSpawnOnAWorker) {
  const auto gtk_thread = std::this_thread::get_id();
  std::atomic<int> posted_on_gtk{0};
  std::atomic<int> spawned_elsewhere{0};
  run_app({}, test_context(), [&](App& app) {
    for (int i = 0; i < 3; ++i) {
      app.post([&] { posted_on_gtk += std::this_thread::get_id() == gtk_thread; });
      app.spawn([&] { spawned_elsewhere += std::this_thread::get_id() != gtk_thread; });
    }
    EXPECT_TRUE(wait_until([&] { return posted_on_gtk == 3 && spawned_elsewhere == 3; }));
  });
  EXPECT_EQ(posted_on_gtk, 3);
  EXPECT_EQ(spawned_elsewhere, 3);
}

// Eight throwing tasks are queued ahead of eight counting ones; all eight counters still run, and
// each exception is logged once with its message.
TEST(GtkApp, ATaskThatThrowsIsLoggedAndThePoolCarriesOn) {
  veyla::testing::LogCapture log;
  std::atomic<int> ran{0};
  run_app({}, test_context(), [&](App& app) {
    for (int i = 0; i < 8; ++i) app.spawn([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 8; ++i) app.spawn([&] { ++ran; });
    EXPECT_TRUE(wait_until([&] { return ran == 8; }));
  });
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "a task failed: boom"), 8);
}

// Fifty posts from one driver thread must run in FIFO order on the GTK thread.
TEST(GtkApp, PostedJobsRunInOrder) {
  std::vector<int> order;
  run_app({}, test_context(), [&](App& app) {
    for (int i = 0; i < 50; ++i) app.post([&order, i] { order.push_back(i); });
    // Returns only after this job ran, so all fifty earlier posts have run before the vector is
    // read.
    on_gtk_thread(app, [] {});  // queued after them
  });
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

// build_window, called from the worker, blocks until the window exists, so lookup by label works
// straight away.
TEST(GtkApp, BuildWindowFromAWorkerWaitsForTheWindow) {
  run_app({}, test_context(), [](App& app) {
    auto built = app.build_window(blank_window("main"));
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ((*built)->label(), "main");
    EXPECT_EQ(app.window("main"), *built);
    EXPECT_EQ(app.window("other"), nullptr);

    // A second window with a label already in use is refused, and the error names that label.
    auto twin = app.build_window(blank_window("main"));
    ASSERT_FALSE(twin);
    EXPECT_NE(twin.error().find("main"), std::string::npos) << twin.error();
  });
}

// name gives the test's suffix, code and prevent configure the first request, and events and
// exit_code are the outcome expected.
struct ExitCase {
  const char* name;
  int code;
  bool prevent;
  std::vector<std::string> events;
  int exit_code;
};

class ExitRequests : public ::testing::TestWithParam<ExitCase> {};

// A request the handler prevents keeps the loop running, except the restart code. The driver
// asks again with code 9 once the first request was handled: only a loop that goes on sees it.
TEST_P(ExitRequests, HonourPreventionExceptForRestart) {
  const auto& exit_case = GetParam();
  RunEvents events(
      [&](std::optional<int> code) { return code == exit_case.code && exit_case.prevent; });
  const int code = run_app(
      {}, test_context(),
      [&](App& app) {
        // With code 3 and prevent true, the loop survives, exit(9) is then handled, and the run
        // ends with 9. With the restart code the prevention is overridden and the loop ends before
        // any request 9.
        app.exit(exit_case.code);
        // Waits until the first request has been handled, so exit(9) is a separate, later request.
        ASSERT_TRUE(wait_until([&] { return !events.seen().empty(); }));
        app.exit(9);
        // Wait for "exit" so the events are complete before run_app returns and they are compared.
        ASSERT_TRUE(wait_until([&] { return events.seen().back() == "exit"; }));
      },
      events.handler());
  EXPECT_EQ(events.seen(), exit_case.events);
  EXPECT_EQ(code, exit_case.exit_code);
}

// Built once so the restart case can spell its expected "request N" entry.
const std::string kRestart = std::to_string(kRestartExitCode);

INSTANTIATE_TEST_SUITE_P(
    Cases, ExitRequests,
    ::testing::Values(ExitCase{"goes_ahead", 3, false, {"request 3", "exit"}, 3},
                      ExitCase{"prevented", 3, true, {"request 3", "request 9", "exit"}, 9},
                      ExitCase{"restart_is_not_preventable",
                               kRestartExitCode,
                               true,
                               {"request " + kRestart, "exit"},
                               kRestartExitCode}),
    [](const ::testing::TestParamInfo<ExitCase>& param) { return std::string(param.param.name); });

// Closing one of two windows asks nothing; destroying the last one raises a request without a
// code.
TEST(GtkApp, TheLastWindowClosingRequestsAnExitWithoutCode) {
  std::atomic<bool> prevent_first{true};
  // exchange(false) returns true only on its first call, so only the first code-less request is
  // prevented.
  RunEvents events([&](std::optional<int> code) { return !code && prevent_first.exchange(false); });
  const int code = run_app(
      {}, test_context(),
      [&](App& app) {
        auto first = app.build_window(blank_window("first"));
        auto second = app.build_window(blank_window("second"));
        ASSERT_TRUE(first && second);
        ASSERT_TRUE((*first)->close());
        ASSERT_TRUE(wait_until([&] { return app.window("first") == nullptr; }));
        // destroy rather than close, so both ways of removing a window are exercised.
        ASSERT_TRUE((*second)->destroy());
        // The request for the last window is prevented: the loop goes on with no window.
        ASSERT_TRUE(wait_until([&] { return events.seen().size() == 1; }));
        EXPECT_EQ(app.window("second"), nullptr);
        // Lets the GTK thread finish the work queued by the destroy before the exit request is
        // made.
        on_gtk_thread(app, [] {});
        // A request with a code is not prevented by this handler, so the loop ends with 4.
        app.exit(4);
      },
      events.handler());
  EXPECT_EQ(code, 4);
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"request", "request 4", "exit"}));
}

TEST(GtkApp, ASystemRequestToEndIsAnExitWithCodeZero) {
  RunEvents events;
  const int code = run_app(
      {}, test_context(),
      [&](App& app) {
        ASSERT_TRUE(app.build_window(blank_window("main")));
        // The process signals itself; the app turns SIGTERM into an exit request with code 0.
        raise(SIGTERM);
        EXPECT_TRUE(
            wait_until([&] { return !events.seen().empty() && events.seen().back() == "exit"; }));
      },
      events.handler());
  EXPECT_EQ(code, 0);
  EXPECT_EQ(events.seen(), (std::vector<std::string>{"request 0", "exit"}));
}

// run_app's driver does nothing, so the loop ends at once and leaves `running` pointing at an App
// whose loop has stopped.
TEST(GtkApp, WaitingOnTheGtkThreadAfterTheEndGivesAnError) {
  App* running = nullptr;
  run_app({}, test_context(), [&](App& app) { running = &app; });
  ASSERT_NE(running, nullptr);
  // The App outlives its loop; a worker asking for the loop now gets an error, not a hang.
  std::thread worker([&] {
    auto built = running->build_window(blank_window("late"));
    EXPECT_FALSE(built);
    // monitors also needs the GTK thread and must fail the same way, without hanging.
    EXPECT_FALSE(running->monitors());
  });
  worker.join();
}

// A task may outlive the loop (an engine relay waits up to 40 s). The loop's end does not wait
// for it, and the application, reached by reference, keeps every part until the task has ended.
TEST(GtkApp, ATaskThatOutlivesTheLoopFindsTheApplicationWholeUntilItEnds) {
  // This test builds GtkApp by hand instead of through run_app, so it sets up the temporary home
  // and GTK itself.
  testing::use_temporary_home();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // Held only by the application's run-event handler: it goes when the application's parts go.
  auto part = std::make_shared<int>(0);
  const std::weak_ptr<int> watched = part;
  std::atomic<bool> task_ended{false};
  std::atomic<bool> saw_a_part_go{false};
  AppBuilder builder;
  builder.setup = [&](App& app) -> std::expected<void, std::string> {
    // The handle goes to the spawned task by value; the task reaches the application only through
    // it.
    app.spawn([&, handle = app.handle()] {
      // Runs until the application is being destroyed, then watches its parts for a while.
      wait_until([&] { return !handle.with([](App&) {}); });
      // Any expiry within two seconds of destruction starting counts as a part going while the
      // task ran.
      saw_a_part_go = wait_until([&] { return watched.expired(); }, std::chrono::seconds(2));
      task_ended = true;
    });
    app.exit(0);
    return {};
  };
  // The executable's own path is passed as the first argument.
  auto app = std::make_unique<GtkApp>(
      std::move(builder), test_context(),
      std::vector<std::string>{std::filesystem::read_symlink("/proc/self/exe").string()});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(app->run([part = std::move(part)](App&, RunEvent&) {}), 0);
  // Ten seconds bounds the loop's end, well short of the task's wait for destruction plus two
  // seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The task is still running when run returns, so the loop did not join the worker pool.
  EXPECT_FALSE(task_ended) << "the loop's end waited for the task";

  // Destroying the GtkApp is what ends the task, and it returns only after the task has ended.
  app.reset();
  EXPECT_TRUE(task_ended);
  // The two-second wait must have timed out, so the handler survived until the task ended.
  EXPECT_FALSE(saw_a_part_go) << "a part of the application went while a task ran";
}

// The expected geometry fits the test display, not any real monitor.
TEST(GtkApp, MonitorsComeFromTheDisplay) {
  run_app({}, test_context(), [](App& app) {
    auto monitors = app.monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    ASSERT_FALSE(monitors->empty());
    // The test display is one screen of 1920 by 1080 at scale 1.
    const auto& first = monitors->front();
    EXPECT_FALSE(first.name.empty());
    EXPECT_EQ(first.width, 1920);
    EXPECT_EQ(first.height, 1080);
    EXPECT_EQ(first.scale_factor, 1);
    EXPECT_TRUE(first.primary);
  });
}

// The data folder is the user data dir plus the configured identifier, and the resource folder is
// the executable's directory.
TEST(GtkApp, FoldersFollowTheIdentifierAndTheExecutable) {
  const auto context = test_context();
  run_app({}, context, [&](App& app) {
    EXPECT_EQ(app.app_data_dir(),
              std::filesystem::path(g_get_user_data_dir()) / context.app_config.identifier);
    EXPECT_EQ(app.resource_dir(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
    // No updater plug-in is registered by default, so build_updater reports that plainly.
    auto updater = app.build_updater();
    ASSERT_FALSE(updater);
    EXPECT_EQ(updater.error(), "the updater plug-in is not registered");
  });
}

// The plug-in's make function receives the same AppContext the app was run with, shown by its
// identifier coming back in the error.
TEST(GtkApp, TheUpdaterPluginMakesTheUpdaterFromTheContext) {
  const auto context = test_context();
  AppBuilder builder;
  builder.plugin(UpdaterPlugin{
      .make = [](const AppContext& given) -> std::expected<std::unique_ptr<Updater>, std::string> {
        return std::unexpected("made for " + given.app_config.identifier);
      }});
  run_app(std::move(builder), context, [&](App& app) {
    EXPECT_EQ(app.build_updater().error(), "made for " + context.app_config.identifier);
  });
}

// An identifier with spaces fails at build time, before any run, and the error quotes it.
TEST(GtkBackend, RefusesAnInvalidIdentifier) {
  auto context = test_context();
  context.app_config.identifier = "not an id";
  GtkBackend backend({"veyla"});
  auto built = backend.build({}, context);
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find("not an id"), std::string::npos) << built.error();
}

}  // namespace
}  // namespace veyla::shell::gtk
