/*
 * Checks the tap handling through a fake app that records each request its hidden main window
 * gets, so a test can compare exactly what a tap did to it. The last test covers a notification
 * that fails to show.
 */
#include "notify/notifications.hpp"

#include <gtest/gtest.h>

#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::notify {
namespace {

using testing::kSite;
using Extra = std::map<std::string, std::string>;

// What bringing the window forward asks of it, in this order.
const std::vector<std::string> kBroughtForward{"unminimize", "show", "set_focus"};

class NotificationClicks : public ::testing::Test {
 protected:
  // The window starts hidden, so visible() shows whether a tap brought it forward.
  NotificationClicks() {
    (void)app->build_window(
        {.label = "main", .content = shell::LocalPage{"index.html"}, .visible = false});
    register_notification_click(*app);
  }
  std::shared_ptr<testing::FakeWindow> main() { return app->fake_window("main"); }

  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
};

TEST_F(NotificationClicks, ATapOpensTheNotificationsPage) {
  app->act_on_notification("tap", {{"path", "/app/x/posts"}});
  auto expected = kBroughtForward;
  expected.push_back("navigate " + kSite + "/app/x/posts");
  EXPECT_EQ(main()->requests(), expected);
  EXPECT_TRUE(main()->visible());
}

TEST_F(NotificationClicks, ATapWithoutASafePathOnlyBringsTheWindowForward) {
  // Unsafe cases: no extra, a path outside /app/, a query, a full URL to another host, and the
  // right value under the wrong key.
  for (const Extra& extra :
       {Extra{}, Extra{{"path", "/apps"}}, Extra{{"path", "/app?x=1"}},
        Extra{{"path", "https://elsewhere.example/app/x"}}, Extra{{"page", "/app/x"}}}) {
    // Only the requests of this tap are compared, since earlier cases leave theirs in the list.
    const auto before = static_cast<std::ptrdiff_t>(main()->requests().size());
    app->act_on_notification("tap", extra);
    const auto requests = main()->requests();
    EXPECT_EQ(std::vector<std::string>(requests.begin() + before, requests.end()), kBroughtForward);
  }
}

TEST_F(NotificationClicks, OtherActionsDoNothing) {
  for (const char* action : {"default", "Open", "TAP", ""}) {
    app->act_on_notification(action, {{"path", "/app/x/posts"}});
  }
  EXPECT_TRUE(main()->requests().empty());
  EXPECT_FALSE(main()->visible());
}

// With the window destroyed, the tap neither recreates it nor opens the path elsewhere.
TEST_F(NotificationClicks, ATapWithoutAMainWindowDoesNothing) {
  (void)main()->destroy();
  app->act_on_notification("tap", {{"path", "/app/x/posts"}});
  EXPECT_FALSE(app->fake_window("main"));
  EXPECT_TRUE(app->opened_urls().empty());
}

TEST(ShowNotification, AFailureIsOnlyLogged) {
  testing::LogCapture log;
  auto app = testing::make_fake_app();
  app->notification_failure = "the notification service is gone";
  show_notification(*app, "Title", "Body", "/app");
  EXPECT_TRUE(app->notifications().empty());
  // The line is prefixed with the "notify" tag in brackets, and no notification is recorded.
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "[notify] couldn't show a notification: the notification service is gone"});
}

}  // namespace
}  // namespace veyla::notify
