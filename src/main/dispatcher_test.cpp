/*
 * Drives the dispatcher through a fake app that manages the four shared states and sends page
 * commands to dispatch_command, with an engine client that reaches nothing. Each call goes through
 * call_command as the main window's site page and waits for the answer, so the app's access check
 * runs first; handled() calls the dispatcher directly to see its own true or false. Tests compare
 * shared state before and after calls and count "task" entries in the app log to tell spawned
 * routes from inline ones. Separate apps that manage fewer states show a rejection that names the
 * missing one.
 */
#include "main/dispatcher.hpp"

#include <gtest/gtest.h>

#include "config/identity.hpp"
#include "main/shared_state.hpp"
#include "tests/support/desktop_sandbox.hpp"
#include "tests/support/fake_engine.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::program {
namespace {

using nlohmann::json;
using shell::Responder;

using testing::kSite;

// These tests reach no engine: its port is one that nothing listens on.
bool dispatch_with_no_engine(shell::App& app, shell::CommandCall call) {
  // Because it is static, one client, on a port picked at first use, serves every test in the
  // process.
  static const kestrow::EngineClient nowhere(testing::free_loopback_port());
  return dispatch_command(app, std::move(call), nowhere);
}

class Dispatcher : public ::testing::Test {
 protected:
  Dispatcher() {
    shell::AppBuilder builder;
    builder.plugin(shell::DeepLinkPlugin{});
    // All four states are managed here; tests that need one missing build an app of their own.
    builder.manage(shared.ctl).manage(shared.upd).manage(shared.frames).manage(shared.power);
    builder.on_command = dispatch_with_no_engine;
    app = testing::make_fake_app(std::move(builder));
  }

  // Blocks on the answer, so a spawned route has answered before the test looks at state.
  Responder::Answer call(const std::string& name, json payload = json::object()) {
    return app
        ->call_command(name, std::move(payload), testing::page_caller("main", kSite + "/app/x"))
        .get();
  }

  // Copied into an ordered set so that comparisons ignore the unordered_set's order; the lock is
  // released on return.
  std::set<std::string> frame_hosts() {
    auto frames = shared.frames->lock();
    return {frames->hosts.begin(), frames->hosts.end()};
  }

  SharedState shared = make_shared_state();
  std::unique_ptr<testing::FakeApp> app;
};

TEST_F(Dispatcher, SiteFrameAllowRule) {
  const std::string site = std::string(config::site_host());
  const std::string label63(63, 'a');
  // Three 63-byte labels, three dots and 61 bytes give 189 + 3 + 61 = 253, the longest name
  // accepted; one more byte is refused.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  ASSERT_EQ(name253.size(), 253u);
  // The site's host is upper-cased here and padded with spaces below, showing that the site check
  // comes after trimming and lower-casing.
  std::string shouted = site;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string host;
    bool allowed;
    std::string stored;
  } cases[] = {
      {" \u3000Player.Example.COM\u00a0\t", true, "player.example.com"},
      {"localhost", false, ""},
      {"", false, ""},
      {"   ", false, ""},
      {"player.example.com:8080", false, ""},
      {"https://player.example.com/", false, ""},
      {"my_host.example.com", false, ""},
      {"b\u00fccher.example", false, ""},
      {"xn--bcher-kva.example", true, "xn--bcher-kva.example"},
      {name253, true, name253},
      {name253 + "b", false, ""},
      {site, false, ""},
      {" " + shouted + " ", false, ""},
      {"cdn." + site, true, "cdn." + site},
      {".-.", true, ".-."},
      // kept as URLs write the host, which the guard compares
      {"127.1", true, "127.0.0.1"},
      {"0x7f.0.0.1", true, "127.0.0.1"},
      {"media.example.", true, "media.example."},
      // names no URL can have
      {"1.2.3.08", false, ""},
      {"256.0.0.1", false, ""},
      {"foo.09", false, ""},
      {"xn--a.example", false, ""},
  };
  for (const auto& c : cases) {
    auto before = frame_hosts();
    auto answer = call("site_frame_allow", {{"host", c.host}});
    ASSERT_TRUE(answer) << c.host;
    EXPECT_EQ(*answer, json(c.allowed)) << c.host;
    auto after = frame_hosts();
    if (c.allowed) {
      EXPECT_TRUE(after.contains(c.stored)) << c.host;
    } else {
      EXPECT_EQ(after, before) << c.host;
    }
  }
}

TEST_F(Dispatcher, SiteFrameAllowTwiceKeepsOneEntry) {
  EXPECT_EQ(*call("site_frame_allow", {{"host", "a.example"}}), json(true));
  // "A.example" lower-cases to the first host, so the answer is still true and the set keeps one
  // entry.
  EXPECT_EQ(*call("site_frame_allow", {{"host", "A.example"}}), json(true));
  EXPECT_EQ(frame_hosts(), std::set<std::string>{"a.example"});
}

TEST_F(Dispatcher, ArgumentsOfTheWrongShapeAreRejectedBeforeTheCommandRuns) {
  struct Case {
    std::string name;
    json payload;
  } cases[] = {
      {"site_frame_allow", json::object()},
      {"site_frame_allow", {{"host", 42}}},
      {"power_hold", json::object()},
      {"power_hold", {{"on", "true"}}},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.payload);
    // Each rejection comes from the argument check and names the command.
    ASSERT_FALSE(answer) << c.name << c.payload;
    EXPECT_NE(answer.error().find(c.name), std::string::npos) << answer.error();
  }
  // The rejected calls changed nothing: no frame host was stored and no hold was set.
  EXPECT_TRUE(frame_hosts().empty());
  EXPECT_FALSE(shared.power->lock()->hold_until);
}

TEST_F(Dispatcher, PowerHoldLastsFromTheLatestCall) {
  EXPECT_EQ(*call("power_hold", {{"on", true}}), json(true));
  const auto first = app->clock().now();
  EXPECT_EQ(shared.power->lock()->hold_until, first + std::chrono::seconds(150));

  app->clock_.advance(std::chrono::seconds(100));
  EXPECT_EQ(*call("power_hold", {{"on", true}}), json(true));
  // Renewed 100 s later, the end moves to 100 + 150 = 250 s after the first call, counted from the
  // latest call rather than added to the old end.
  EXPECT_EQ(shared.power->lock()->hold_until, first + std::chrono::seconds(250));

  EXPECT_EQ(*call("power_hold", {{"on", false}}), json(false));
  EXPECT_FALSE(shared.power->lock()->hold_until);
}

TEST_F(Dispatcher, PowerStatusReportsBothStates) {
  {
    auto power = shared.power->lock();
    power->holding = true;
    power->reasons = {"Kestrow is recording"};
  }
  shared.ctl->lock()->enabled = true;
  auto answer = call("power_status");
  ASSERT_TRUE(answer);
  // nlohmann's default object keeps its keys sorted, so the whole dump can be compared as one
  // string.
  EXPECT_EQ(
      answer->dump(),
      R"({"holding":true,"kestrow_on":true,"mode":"always","reasons":["Kestrow is recording"]})");
}

TEST_F(Dispatcher, OnlyExactNamesAreHandled) {
  auto handled = [&](const std::string& name) {
    // Calls the dispatcher itself, past the access check, with a responder that drops the answer,
    // so only the handled flag is seen.
    return dispatch_with_no_engine(
        *app, {name, json::object(), std::make_shared<Responder>([](auto) {})});
  };
  EXPECT_TRUE(handled("power_status"));
  EXPECT_TRUE(handled("kestrow_status"));
  // Matching is case-sensitive: the same names with capitals are not handled.
  EXPECT_FALSE(handled("Power_Status"));
  EXPECT_FALSE(handled("Kestrow_Status"));
  EXPECT_FALSE(handled("no_such_command"));
}

TEST_F(Dispatcher, OpeningCommandsRunAsTasksAndAnswerNullOrTheOpenersText) {
  testing::DesktopSandbox no_companion_programs;
  for (const auto& [name, label] :
       {std::pair{"kestrow_open_setup", "kestrow"}, std::pair{"kestrow_open_orvet", "orvet"},
        std::pair{"kestrow_open_nimbrel", "nimbrel"}}) {
    EXPECT_EQ(call(name), json(nullptr)) << name;
    EXPECT_TRUE(app->window(label)) << name;
  }
  // Three calls give three task entries, so each opener ran as a task.
  EXPECT_EQ(std::ranges::count(app->log.entries(), "task"), 3) << "each one a task";
  app->window_build_failure = "no display";
  (void)app->window("kestrow")->destroy();
  EXPECT_EQ(call("kestrow_open_setup").error(), "Couldn't open the kestrow window: no display");
}

TEST_F(Dispatcher, ActiveHoursRunAsATaskAndAnswerWhyNothingWasSet) {
  EXPECT_EQ(call("power_set_active_hours", {{"windows", json::array()}}).error(),
            "Add your service times first.");
  const json one_window = json::array({json::array({"9:00", "12:00"})});
  EXPECT_EQ(call("power_set_active_hours", {{"windows", one_window}}).error(),
            "Couldn't start PowerShell: powershell.exe is not in any folder of PATH");
  // With no windows argument the rejection names `windows`; that call still counts as the third
  // task.
  EXPECT_TRUE(call("power_set_active_hours").error().find("`windows`") != std::string::npos);
  EXPECT_EQ(std::ranges::count(app->log.entries(), "task"), 3);
}

TEST_F(Dispatcher, PowerSetModeIsAnsweredInlineWithTheStatus) {
  app->data_dir = std::nullopt;  // nothing to save: the mode changes in memory only
  const auto answer = call("power_set_mode", {{"mode", "service"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["mode"], "service");
  EXPECT_EQ(shared.power->lock()->mode, "service");
  // The mode must match exactly, so "Always" is an unknown setting.
  EXPECT_EQ(call("power_set_mode", {{"mode", "Always"}}).error(), "Unknown setting.");
  // A position of -1 means no task was logged: the command ran inline.
  EXPECT_EQ(app->log.position("task"), -1);
}

TEST_F(Dispatcher, UpdateCommandsRunAsTasks) {
  EXPECT_EQ((*call("update_status"))["ready"], false);
  EXPECT_EQ(call("update_install").error(), "No update is downloaded yet.");
  // Both update calls were spawned, whether they resolved or rejected.
  EXPECT_EQ(std::ranges::count(app->log.entries(), "task"), 2);

  // This app manages only upd, so update_install finds upd, then fails on ctl, and the rejection
  // names `ctl`.
  shell::AppBuilder only_upd;
  only_upd.manage(shared.upd);
  only_upd.on_command = dispatch_with_no_engine;
  auto partial = testing::make_fake_app(std::move(only_upd));
  auto answer = partial
                    ->call_command("update_install", json::object(),
                                   testing::page_caller("main", kSite + "/"))
                    .get();
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("`ctl`"), std::string::npos) << answer.error();
}

TEST_F(Dispatcher, UnknownNamesFromPagesAreRefusedByTheAccessCheck) {
  auto answer = call("no_such_command");
  ASSERT_FALSE(answer);
  // The refusal comes from the app's access check, not from the dispatcher's false.
  EXPECT_EQ(answer.error(), "Command no_such_command not allowed by ACL");
}

TEST_F(Dispatcher, UnmanagedStateRejectsTheCall) {
  shell::AppBuilder bare;
  bare.on_command = dispatch_with_no_engine;
  // An app that manages no state: power_status rejects on its first lookup, naming `power`.
  auto empty = testing::make_fake_app(std::move(bare));
  auto answer =
      empty->call_command("power_status", json::object(), testing::page_caller("main", kSite + "/"))
          .get();
  ASSERT_FALSE(answer);
  EXPECT_NE(answer.error().find("`power`"), std::string::npos) << answer.error();
}

}  // namespace
}  // namespace veyla::program
