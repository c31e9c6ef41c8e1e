/*
 * Drives DesktopNotifications against a fake notification daemon on a private bus. The fixture's
 * thread acquires the default main context, which makes it the event-loop thread; show_from_worker
 * calls show() from a second thread while this one iterates. The daemon appends JSON lines to a
 * report file, which the tests poll. The same script, run as a command, closes notifications or
 * invokes their default action.
 */
#include "shell/gtk/desktop/desktop_notifications.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/desktop/test_bus.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::shell::gtk {
namespace {

using nlohmann::json;
using testing::FakeService;
using testing::PrivateBus;
using testing::read_report;
using testing::run_fake_command;
using testing::wait_until_iterating;

// The script serves as the notification service and is also run again for single commands.
constexpr const char* kDaemon = "fake_notification_daemon.py";

using Extra = std::map<std::string, std::string>;

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  DesktopNotificationsTest() {
    // Acquiring the context before construction makes this thread its owner, so show() called here
    // takes the event-loop path and a worker thread takes the waiting path.
    g_main_context_acquire(nullptr);
    notifications.emplace(bus.connection(), "Veyla");
    notifications->on_action([this](const std::string& action, const Extra& extra) {
      actions.emplace_back(action, extra);
    });
  }
  ~DesktopNotificationsTest() override {
    // The notifications are destroyed first, while this thread still owns the context they were
    // created on.
    notifications.reset();
    g_main_context_release(nullptr);
  }

  // A service that reports to `to`; `options` as its serve command takes them. Waits until it
  // owns the service's name.
  std::unique_ptr<FakeService> start_daemon(const std::vector<std::string>& options = {},
                                            const std::filesystem::path& to = {}) {
    // An empty `to` means the fixture's own report file.
    const auto daemon_report = to.empty() ? report : to;
    std::vector<std::string> arguments{"serve", "--report", daemon_report.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto daemon = std::make_unique<FakeService>(bus, kDaemon, arguments);
    // Waiting for "ready" ensures that no request reaches the bus before the name has an owner.
    EXPECT_TRUE(wait_until_iterating([&] {
      return std::ranges::any_of(read_report(daemon_report),
                                 [](const json& entry) { return entry["event"] == "ready"; });
    }));
    return daemon;
  }

  // show() as a worker thread calls it: it waits for the answer while this thread runs the loop.
  Result show_from_worker(const Notification& notification) {
    // Written by the worker and read only after join, which orders the write and the read.
    std::optional<Result> result;
    std::atomic<bool> done = false;
    std::thread worker([&] {
      result = notifications->show(notification);
      done = true;
    });
    // The loop has to be iterated here, because the worker's queued job and the D-Bus replies run
    // on this thread.
    EXPECT_TRUE(wait_until_iterating([&] { return done.load(); }));
    worker.join();
    return *result;
  }

  json wait_for_notification(const std::string& summary, const std::filesystem::path& from = {}) {
    json found;
    // When one summary is reported more than once, the last matching entry wins.
    wait_until_iterating([&] {
      for (const auto& entry : read_report(from.empty() ? report : from)) {
        if (entry["event"] == "notify" && entry["summary"] == summary) found = entry;
      }
      return !found.is_null();
    });
    return found;
  }

  void daemon_command(const std::vector<std::string>& arguments) {
    auto out = run_fake_command(bus, kDaemon, arguments);
    EXPECT_TRUE(out) << out.error();
  }

  veyla::testing::TempDir folder;
  std::filesystem::path report = folder.path() / "daemon.jsonl";
  PrivateBus bus;
  std::optional<DesktopNotifications> notifications;
  std::vector<std::pair<std::string, Extra>> actions;
};

TEST_F(DesktopNotificationsTest, ANotificationIsShownAndItsClickIsATap) {
  auto daemon = start_daemon();
  const struct {
    std::string caller;
    Notification notification;
  } cases[] = {
      {"worker", {.title = "New post", .body = "Sam wrote", .extra = {{"path", "/app/x/posts"}}}},
      {"event loop", {.title = "Update", .body = "", .extra = {}}},
  };
  for (const auto& c : cases) {
    actions.clear();
    // The event-loop case reports success as soon as the request is sent; the wait below shows
    // that it actually arrived.
    const auto shown = c.caller == "worker" ? show_from_worker(c.notification)
                                            : notifications->show(c.notification);
    ASSERT_TRUE(shown) << c.caller << ": " << shown.error();

    const auto seen = wait_for_notification(c.notification.title);
    ASSERT_FALSE(seen.is_null()) << c.caller;
    EXPECT_EQ(seen["app_name"], "Veyla") << c.caller;
    EXPECT_EQ(seen["body"], c.notification.body) << c.caller;
    EXPECT_EQ(seen["actions"], json::parse(R"(["default", "Open"])")) << c.caller;
    EXPECT_EQ(seen["expire_timeout"], -1) << c.caller;

    // The default action is invoked on the id the daemon reported for this notification.
    daemon_command({"invoke-default", std::to_string(seen["id"].get<int>())});
    ASSERT_TRUE(wait_until_iterating([&] { return !actions.empty(); })) << c.caller;
    EXPECT_EQ(actions, (std::vector<std::pair<std::string, Extra>>{{"tap", c.notification.extra}}))
        << c.caller;
  }
}

// After NotificationClosed the id leaves `shown`, so invoking it afterwards yields no tap; only
// the second notification's tap is expected.
TEST_F(DesktopNotificationsTest, AClosedNotificationIsForgotten) {
  auto daemon = start_daemon();
  ASSERT_TRUE(show_from_worker({.title = "First", .extra = {{"path", "/app/1"}}}));
  const auto first = wait_for_notification("First");
  ASSERT_FALSE(first.is_null());
  daemon_command({"close", std::to_string(first["id"].get<int>())});
  daemon_command({"invoke-default", std::to_string(first["id"].get<int>())});

  // The service's signals arrive in order: once the second tap is here, the first was handled.
  ASSERT_TRUE(show_from_worker({.title = "Second", .extra = {{"path", "/app/2"}}}));
  ASSERT_FALSE(wait_for_notification("Second").is_null());
  daemon_command({"invoke-default"});
  ASSERT_TRUE(wait_until_iterating([&] { return !actions.empty(); }));
  EXPECT_EQ(actions, (std::vector<std::pair<std::string, Extra>>{{"tap", {{"path", "/app/2"}}}}));
}

TEST_F(DesktopNotificationsTest, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup) {
  // Holds each character that g_markup_escape_text rewrites: '&', '<', '>', '"' and '\''.
  const std::string text = "Q&A <3 <b> \"it's\"";
  const struct {
    std::string service;
    std::vector<std::string> options;
    std::string body;
  } cases[] = {
      {"plain", {}, text},
      {"markup", {"--markup"}, "Q&amp;A &lt;3 &lt;b&gt; &quot;it&apos;s&quot;"},
      // Asked again after a restart: the next service may read no markup.
      {"plain again", {}, text},
  };
  for (const auto& c : cases) {
    const auto daemon_report = folder.path() / (c.service + ".jsonl");
    // Each pass gets its own daemon and report file; the previous daemon is destroyed at the end
    // of its pass, so every pass talks to a new service.
    auto daemon = start_daemon(c.options, daemon_report);
    const auto shown = show_from_worker({.title = text, .body = text});
    ASSERT_TRUE(shown) << c.service << ": " << shown.error();
    const auto seen = wait_for_notification(text, daemon_report);
    ASSERT_FALSE(seen.is_null()) << c.service;
    EXPECT_EQ(seen["body"], c.body) << c.service;
  }
}

// The first daemon shows "One" and "Two", then stops at the end of the block. The name watch
// clears `shown` when it leaves, so the reused id 1 maps to "Three" and id 2 maps to nothing.
TEST_F(DesktopNotificationsTest, AfterTheServiceRestartsOnlyItsOwnIdsOpenPages) {
  {
    auto first = start_daemon({}, folder.path() / "first.jsonl");
    ASSERT_TRUE(show_from_worker({.title = "One", .extra = {{"path", "/app/1"}}}));
    ASSERT_TRUE(show_from_worker({.title = "Two", .extra = {{"path", "/app/2"}}}));
  }
  const auto second_report = folder.path() / "second.jsonl";
  auto second = start_daemon({}, second_report);
  ASSERT_TRUE(show_from_worker({.title = "Three", .extra = {{"path", "/app/3"}}}));
  const auto three = wait_for_notification("Three", second_report);
  ASSERT_EQ(three["id"], 1) << "the new service was meant to hand out the first one's ids";

  // "Two"'s id belongs to nobody now. Signals arrive in order: once the tap on "Three" is here,
  // the one before it was handled.
  daemon_command({"invoke-default", "2"});
  daemon_command({"invoke-default", "1"});
  ASSERT_TRUE(wait_until_iterating([&] { return !actions.empty(); }));
  EXPECT_EQ(actions, (std::vector<std::pair<std::string, Extra>>{{"tap", {{"path", "/app/3"}}}}));
}

// No daemon owns the name, so the calls fail at the bus.
TEST_F(DesktopNotificationsTest, WithoutAServiceShowingFails) {
  veyla::testing::LogCapture log;

  const auto from_worker = show_from_worker({.title = "Nobody listens"});
  ASSERT_FALSE(from_worker);
  EXPECT_TRUE(from_worker.error().starts_with("the notification service failed: "))
      << from_worker.error();

  // The event loop cannot wait for the answer, so the failure is logged instead.
  EXPECT_TRUE(notifications->show({.title = "Nobody listens"}));
  ASSERT_TRUE(wait_until_iterating([&] { return !log.lines().empty(); }));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[notify] couldn't show a notification: " +
                                                  from_worker.error()});
}

}  // namespace
}  // namespace veyla::shell::gtk
