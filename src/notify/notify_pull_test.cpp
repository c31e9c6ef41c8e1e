/*
 * Tests the puller against a loopback HTTPS server and a fake application. It covers the request's
 * form, silence when nobody is signed in, showing each id once, path attachment, logging of failed
 * pulls, the seen set's limit, the loop's timing, and stopping the real thread while the cookie
 * answer or the feed is stuck. The fixture points SSL_CERT_FILE at the server's CA and unsets
 * SSL_CERT_DIR, so the client trusts that server.
 */
#include "notify/notify_pull.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "common/files.hpp"
#include "tests/support/https_test_server.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::notify {
namespace {

using std::chrono::seconds;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScriptedReply;
using json = nlohmann::json;

// Must match the path notify_feed.cpp requests, or the server would not answer the puller with the
// scripted reply.
constexpr const char* kFeedPath = "/app/notify/pull";
constexpr const char* kSession = "s3ss10n-value";
// For the hanging server only: every other request gets the real limit, so a busy machine can't
// turn an answer into a time-out.
constexpr std::chrono::milliseconds kShortTimeout{2000};

std::vector<std::string> titles(const std::vector<shell::Notification>& shown) {
  std::vector<std::string> texts;
  for (const auto& notification : shown) texts.push_back(notification.title);
  return texts;
}

// The feed of a site on the loopback, the main window signed in to it.
class NotifyPullTest : public ::testing::Test {
 protected:
  NotifyPullTest() {
    (void)app->build_window(
        {.label = "main", .content = shell::LocalPage{"index.html"}, .visible = false});
    // These cookies test the lookup: the name match is exact, so "TW_SESSION" is ignored, and the
    // first of the two "tw_session" cookies is the one sent.
    main()->cookies = {{"TW_SESSION", "wrong case"},
                       {"other", "x"},
                       {"tw_session", kSession},
                       {"tw_session", "a later one"}};
  }

  std::shared_ptr<testing::FakeWindow> main() { return app->fake_window("main"); }
  FeedSettings feed(std::chrono::milliseconds timeout = kFeedTimeout) {
    return {.site = server.base_url(), .version = version, .timeout = timeout};
  }
  NotifyPuller puller(std::chrono::milliseconds timeout = kFeedTimeout) {
    auto made = NotifyPuller::create(app->handle(), feed(timeout));
    EXPECT_TRUE(made) << made.error();
    return std::move(*made);
  }
  // Sets what later requests to the feed path receive, so a test can change the feed between
  // passes.
  void serve(ScriptedReply reply) { server.reply(kFeedPath, std::move(reply)); }
  void serve_items(const json& items) {
    serve(
        {.headers = {{"content-type", "application/json"}}, .body = json{{"items", items}}.dump()});
  }
  // One pass; the notifications it showed.
  std::vector<shell::Notification> pass(NotifyPuller& pulling) {
    // Only the notifications added after this count are returned. run_posted is needed because a
    // pass posts each display to the event loop instead of showing it directly.
    const auto before = app->notifications().size();
    pulling.tick();
    app->run_posted();
    const auto all = app->notifications();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  testing::HttpsTestServer server;
  // Declared after server, because members initialise in order and the CA file comes from the
  // server.
  testing::ScopedVariable trust{"SSL_CERT_FILE", server.ca_file().string()};
  testing::ScopedVariable no_folder{"SSL_CERT_DIR", std::nullopt};
  testing::LogCapture log;
  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  const std::string version = app->context().package.version.to_string();
};

// A content-length of 0 and an empty body confirm the POST carries nothing. The user agent comes
// from the client built with feed_user_agent, and x-tw-desktop comes from FeedSettings.
TEST_F(NotifyPullTest, AsksTheFeedAsTheSignedInProgram) {
  serve_items(json::array());
  auto pulling = puller();
  EXPECT_TRUE(pass(pulling).empty());

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, kFeedPath);
  EXPECT_EQ(seen[0].header("cookie"), std::string("tw_session=") + kSession);
  EXPECT_EQ(seen[0].header("x-tw-desktop"), version);
  EXPECT_EQ(seen[0].header("user-agent"), "TolvarenVeyla/" + version);
  EXPECT_EQ(seen[0].header("content-length"), "0");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_FALSE(version.empty());
  EXPECT_TRUE(log.lines().empty());
}

// Three ways to lack a session, no matching cookie, a failing cookie store and a destroyed window,
// must each end the pass before any request and without a log line.
TEST_F(NotifyPullTest, AsksNothingWithoutASignedInMainWindow) {
  serve_items(json::array({{{"id", "a"}}}));
  auto pulling = puller();

  main()->cookies = {{"other", "x"}, {"TW_SESSION", "wrong case"}};
  EXPECT_TRUE(pass(pulling).empty());
  main()->cookie_answer = [] {
    return std::expected<std::vector<shell::Cookie>, std::string>(std::unexpect,
                                                                  "the cookie store failed");
  };
  EXPECT_TRUE(pass(pulling).empty());
  (void)main()->destroy();
  EXPECT_TRUE(pass(pulling).empty());

  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(log.lines().empty());
}

// A duplicate inside one reply is dropped by the seen set, so only the first "a" shows. Later, "a"
// stays remembered even under another title.
TEST_F(NotifyPullTest, ShowsEachIdOnce) {
  auto pulling = puller();
  serve_items(json::array({{{"id", "a"}, {"title", "First"}, {"body", "Text"}},
                           {{"id", "a"}, {"title", "Again in the same reply"}}}));
  const auto first = pass(pulling);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].title, "First");
  EXPECT_EQ(first[0].body, "Text");

  EXPECT_TRUE(pass(pulling).empty());  // the same reply on the next pass

  serve_items(json::array({{{"id", "b"}, {"title", "Second"}}, {{"id", "a"}, {"title", "Old"}}}));
  EXPECT_EQ(titles(pass(pulling)), std::vector<std::string>{"Second"});
}

// Items without a string id never enter the seen set, so the text "7" counts as new after the
// number 7 was skipped.
TEST_F(NotifyPullTest, SkipsIdsThatAreNotTextsAndForgetsThem) {
  auto pulling = puller();
  serve_items(json::array({{{"id", 7}, {"title", "A number"}},
                           {{"id", ""}, {"title", "Empty"}},
                           {{"title", "Without"}},
                           {{"id", "kept"}, {"title", "Kept"}}}));
  EXPECT_EQ(titles(pass(pulling)), std::vector<std::string>{"Kept"});

  serve_items(json::array({{{"id", "7"}, {"title", "Seven"}}}));
  EXPECT_EQ(titles(pass(pulling)), std::vector<std::string>{"Seven"});
}

// extra holds only an attached path, so an item without a path shows with an empty map.
TEST_F(NotifyPullTest, AnItemWithOnlyAnIdShowsTheProductName) {
  auto pulling = puller();
  serve_items(json::array({{{"id", "bare"}}}));
  const auto shown = pass(pulling);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Veyla");
  EXPECT_EQ(shown[0].body, "");
  EXPECT_TRUE(shown[0].extra.empty());
}

TEST_F(NotifyPullTest, AttachesOnlySafeAppPaths) {
  // Every item is shown; the path decision is made on display, and only extra tells the cases
  // apart.
  struct Case {
    json path;
    bool attached;
  } cases[] = {{"/app/x/posts", true},    {"/app", true},
               {"/staff/team/1", true},   {"/apps", false},
               {"/app?x=1", false},       {"/staff", false},
               {"/settings", false},      {"https://elsewhere.example/app/x", false},
               {"/app/caf\u00e9", false}, {7, false}};
  json items = json::array();
  // Each case gets its own id, so all ten show in one pass, in order, and shown[i] matches
  // cases[i].
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    items.push_back({{"id", std::to_string(i)}, {"path", cases[i].path}});
  }
  serve_items(items);
  auto pulling = puller();
  const auto shown = pass(pulling);
  ASSERT_EQ(shown.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& extra = shown[i].extra;
    if (cases[i].attached) {
      EXPECT_EQ(extra, (std::map<std::string, std::string>{{"path", cases[i].path}}));
    } else {
      EXPECT_TRUE(extra.empty()) << cases[i].path.dump();
    }
  }
}

TEST_F(NotifyPullTest, AFailedPullIsLoggedAndForgetsNothing) {
  // Each expected log line starts with this, the same prefix describe(request) puts in front of
  // the errors.
  const std::string request = "POST " + server.url(kFeedPath);
  // A 204 with no body is outside 400..599 yet still fails as not JSON. The oversized body and the
  // hang fail in the client, before feed_items sees a reply.
  struct Case {
    ScriptedReply reply;
    std::string logged;
  } cases[] = {
      {{.status = 404, .body = "{\"items\":[]}"}, request + " answered with status 404"},
      {{.status = 503, .body = "{\"items\":[]}"}, request + " answered with status 503"},
      {{.status = 204}, request + " answered with status 204 and a body that is not JSON"},
      {{.body = "<html>"}, request + " answered with status 200 and a body that is not JSON"},
      {{.body = std::string(kMaxFeedBytes + 1, ' ')},
       request + " failed: the reply is longer than " + std::to_string(kMaxFeedBytes) + " bytes"},
      {{.hang = true}, request + " failed: Operation timed out after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    // A fresh puller per case makes "a" new again. Only the hanging case gets the short timeout.
    auto pulling = puller(c.reply.hang ? kShortTimeout : kFeedTimeout);
    serve_items(json::array({{{"id", "a"}}}));
    ASSERT_EQ(pass(pulling).size(), 1u);

    serve(c.reply);
    const auto logged_before = log.lines().size();
    EXPECT_TRUE(pass(pulling).empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), logged_before + 1);
    EXPECT_THAT(lines.back(), ::testing::StartsWith("[notify] pull failed: " + c.logged));
    // The error names the request but must not carry the session value from its cookie header.
    EXPECT_THAT(lines.back(), Not(HasSubstr(kSession)));

    serve_items(json::array({{{"id", "a"}}}));
    // "a" is still not shown after the failed pass, so the failure left the seen ids as they were.
    EXPECT_TRUE(pass(pulling).empty());
  }
}

TEST_F(NotifyPullTest, MoreThanFiveHundredIdsAreForgotten) {
  // With 500 ids the set stays at its limit and "0" remains seen. With 501, end_pass clears it and
  // "0" shows again.
  for (int count : {500, 501}) {
    SCOPED_TRACE(count);
    auto pulling = puller();
    json items = json::array();
    for (int i = 0; i < count; ++i) items.push_back({{"id", std::to_string(i)}});
    serve_items(items);
    ASSERT_EQ(pass(pulling).size(), static_cast<std::size_t>(count));

    serve_items(json::array({{{"id", "0"}}}));
    EXPECT_EQ(pass(pulling).size(), count == 501 ? 1u : 0u);
  }
}

TEST_F(NotifyPullTest, ANotificationThatFailsToShowIsNotTriedAgain) {
  auto pulling = puller();
  serve_items(json::array({{{"id", "a"}}}));
  // The failure happens inside the posted task, after the id was added. The pass only logs, and
  // the next pass finds "a" already seen.
  app->notification_failure = "the notification service is gone";
  EXPECT_TRUE(pass(pulling).empty());
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "[notify] couldn't show a notification: the notification service is gone"});

  app->notification_failure.reset();
  EXPECT_TRUE(pass(pulling).empty());
}

// A manual clock that notes each sleep and the feed requests made before it, and asks the loop
// to stop at the third.
class StoppingClock : public ManualClock {
 public:
  StoppingClock(const testing::HttpsTestServer& server, std::stop_source& stop)
      : server_(server), stop_(stop) {}
  void sleep_for(std::chrono::milliseconds duration, const std::stop_token& stop) override {
    sleeps.emplace_back(duration, server_.requests().size());
    // Stopping at the third sleep allows exactly two passes: the 20 s delay, a pass, 60 s, a pass,
    // 60 s, and then the loop condition fails.
    if (sleeps.size() == 3) stop_.request_stop();
    ManualClock::sleep_for(duration, stop);
  }
  using ManualClock::sleep_for;

  std::vector<std::pair<std::chrono::milliseconds, std::size_t>> sleeps;

 private:
  const testing::HttpsTestServer& server_;
  std::stop_source& stop_;
};

TEST_F(NotifyPullTest, PassesComeTwentySecondsAfterTheStartThenEveryMinute) {
  serve_items(json::array());
  std::stop_source stop;
  StoppingClock clock(server, stop);
  run_notify_pull(app->handle(), clock, feed(), stop.get_token());
  using Sleep = std::pair<std::chrono::milliseconds, std::size_t>;
  EXPECT_EQ(clock.sleeps,
            (std::vector<Sleep>{{seconds(20), 0}, {seconds(60), 1}, {seconds(60), 2}}));
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(NotifyPullTest, EndsWithoutAnHttpClient) {
  // A CA file that does not exist makes HttpClient::create fail, so run_notify_pull logs and
  // returns before its first sleep.
  testing::ScopedVariable nowhere("SSL_CERT_FILE", "/nonexistent/ca.pem");
  std::stop_source stop;
  StoppingClock clock(server, stop);
  run_notify_pull(app->handle(), clock, feed(), stop.get_token());
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[notify] no http client: SSL_CERT_FILE names "
                                                  "/nonexistent/ca.pem, which is not a file"});
}

// Linux gives each thread's name in /proc/self/task/<id>/comm with a trailing newline, hence
// "notify-pull\n" in the check.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    names.push_back(read_whole_file(task.path() / "comm").value_or(""));
  }
  return names;
}

// Holds answers back until opened; opens at the latest when it goes.
class Gate {
 public:
  // Opening here releases a waiting cookie task even when an assertion leaves the test early, so
  // the test cannot hang on it.
  ~Gate() { open(); }
  void open() {
    // call_once keeps the promise from being set twice, which would throw, when both the test and
    // the destructor open the gate.
    std::call_once(opened_, [this] { promise_.set_value(); });
  }
  std::shared_future<void> passage() const { return passage_; }

 private:
  std::promise<void> promise_;
  std::shared_future<void> passage_ = promise_.get_future().share();
  std::once_flag opened_;
};

// The real thread. Its manual clock lets the first pass start at once; stopping it must not wait
// for the GTK thread's cookie answer, which the program's end may be holding up.
TEST_F(NotifyPullTest, TheThreadStopsWhileTheCookieAnswerIsHeldBack) {
  Gate gate;
  std::atomic<bool> asked{false};
  // The answer blocks until the gate opens, standing in for a GTK thread that is busy while the
  // program ends.
  main()->cookie_answer = [&asked, passage = gate.passage()] {
    asked = true;
    passage.wait();
    return std::expected<std::vector<shell::Cookie>, std::string>(
        std::vector<shell::Cookie>{{"tw_session", kSession}});
  };

  NotifyPullThread thread;
  ASSERT_TRUE(thread.start(*app, server.base_url()));
  ASSERT_TRUE(testing::wait_until([&] { return asked.load(); }))
      << "the thread did not ask for the cookies";
  EXPECT_THAT(thread_names(), Contains("notify-pull\n"));

  // stop runs on another thread, so the test can bound its wait to 30 s instead of blocking for
  // good.
  auto stopped = std::async(std::launch::async, [&thread] { thread.stop(); });
  const bool stopped_while_held = stopped.wait_for(seconds(30)) == std::future_status::ready;
  gate.open();  // lets a stuck thread go, so that a failure ends the test instead of hanging it
  EXPECT_TRUE(stopped_while_held);
  stopped.wait();
  // No request was made: the stop ended the pass while it waited for the cookies.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NotifyPullTest, TheThreadStopsWhileTheFeedHangs) {
  serve({.hang = true});
  NotifyPullThread thread;
  // The two-minute timeout means only the stop, not the client's time-out, can end the hanging
  // request within the 30 s wait.
  ASSERT_TRUE(thread.start(*app, server.base_url(), std::chrono::minutes(2)));
  ASSERT_TRUE(testing::wait_until([&] { return server.requests().size() == 1; }))
      << "the thread did not ask the feed";

  auto stopped = std::async(std::launch::async, [&thread] { thread.stop(); });
  ASSERT_EQ(stopped.wait_for(seconds(30)), std::future_status::ready);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(log.lines().empty());  // a stop is not a failed pull
}

}  // namespace
}  // namespace veyla::notify
