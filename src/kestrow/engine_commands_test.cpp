/*
 * Tests the engine commands through the shell's page calls against a fake engine. It checks the
 * replies, the Ctl state, the saved kestrow.json and the tray line. The fixture points the data
 * folder at a temporary one, so each test starts with no settings file.
 */
#include "kestrow/engine_commands.hpp"

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "kestrow/supervisor.hpp"
#include "tests/support/engine_room.hpp"
#include "tests/support/temp_dir.hpp"

namespace veyla::kestrow {
namespace {

using nlohmann::json;
using std::chrono::seconds;

class EngineCommands : public testing::EngineRoom {
 protected:
  EngineCommands() { app->data_dir = data.path(); }

  // Empty when no settings were ever saved, which several tests use to prove nothing was written.
  std::optional<std::string> settings_file() const {
    return read_whole_file(data.path() / "kestrow.json");
  }
  // Starts our own engine through the page command and waits until it has answered.
  void turn_on_and_wait_for_answer() {
    ASSERT_EQ(call("kestrow_set_enabled", {{"on", true}}), json({{"ok", true}}));
    ASSERT_TRUE(engine.wait_for_starts(1));
    // A second tick after the start is what sets running here.
    engine_tick(*app, *ctl, client);
    ASSERT_TRUE(ctl->lock()->running);
  }

  testing::TempDir data;
};

// Keys come out in byte order. installed is true because the fixture's resources hold the engine
// program, and port is the fake engine's.
TEST_F(EngineCommands, StatusRightAfterStart) {
  auto status = call("kestrow_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->dump(),
            R"({"adopted":false,"app_version":"0.6.41","autostart":false,"enabled":false,)"
            R"("engine":null,"error":"","installed":true,"port":)" +
                std::to_string(engine.port()) + R"(,"running":false,"supported":true})");
}

// The fake plugin's false overrides a cached true, and once the plugin fails the cached true
// shows.
TEST_F(EngineCommands, StatusTakesAutostartFromThePluginWhenItAnswers) {
  ctl->lock()->autostart = true;
  EXPECT_EQ((*call("kestrow_status"))["autostart"], false);
  auto& login = dynamic_cast<testing::FakeStartAtLogin&>(app->start_at_login());
  login.failure = "no autostart folder";
  EXPECT_EQ((*call("kestrow_status"))["autostart"], true);
}

TEST_F(EngineCommands, StatusShowsTheCachedEngineStatusAndWhetherTheProgramIsThere) {
  {
    auto state = ctl->lock();
    state->status = json{{"paired", true}};
    state->error = "The Kestrow engine isn't in this app build.";
  }
  // An empty resources folder is enough for engine_exe_path to find nothing.
  testing::TempDir empty;
  app->resources_dir = empty.path();
  auto status = call("kestrow_status");
  EXPECT_EQ((*status)["engine"], json({{"paired", true}}));
  EXPECT_EQ((*status)["error"], "The Kestrow engine isn't in this app build.");
  EXPECT_EQ((*status)["installed"], false);
}

TEST_F(EngineCommands, TurningOnWithoutTheEngineProgramChangesNothing) {
  testing::TempDir empty;
  app->resources_dir = empty.path();
  auto answer = call("kestrow_set_enabled", {{"on", true}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The Kestrow engine isn't in this app build (it's Windows-only).");
  EXPECT_FALSE(ctl->lock()->enabled);
  EXPECT_FALSE(settings_file());
}

// Turning on clears the restart time 60 s ahead, so the child exists right after the call.
TEST_F(EngineCommands, TurningOnStartsAtOnceDespiteAPendingRestartDelay) {
  {
    auto state = ctl->lock();
    state->autostart = true;
    state->restart_at = app->clock().now() + seconds(60);
  }
  ASSERT_EQ(call("kestrow_set_enabled", {{"on", true}}), json({{"ok", true}}));
  EXPECT_TRUE(ctl->lock()->child);
  EXPECT_EQ(line(), "Kestrow: starting\u2026");
  EXPECT_EQ(settings_file(), "{\n  \"enabled\": true,\n  \"autostart\": true\n}");
  EXPECT_TRUE(engine.wait_for_starts(1));
}

// Both a refusal and a reply without JSON keep the engine on and running, with the settings still
// saying enabled; engine_call turns a reply without JSON into an error object.
TEST_F(EngineCommands, TurningOffAnEngineThatRefusesKeepsItRunning) {
  turn_on_and_wait_for_answer();
  engine.reply_json("POST", "/api/quit", {{"error", "Recording in progress"}});
  engine.set_stay(true);
  auto answer = call("kestrow_set_enabled", {{"on", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Recording in progress");

  engine.reply("POST", "/api/quit", "HTTP/1.0 200 OK\r\n\r\nbye");
  answer = call("kestrow_set_enabled", {{"on", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "engine replied 200 without JSON");

  auto state = ctl->lock();
  EXPECT_TRUE(state->enabled);
  EXPECT_TRUE(state->running);
  EXPECT_TRUE(state->child);
  EXPECT_EQ(*settings_file(), "{\n  \"enabled\": true,\n  \"autostart\": false\n}");
}

// running is set by hand with no engine listening, so the quit request fails to connect.
TEST_F(EngineCommands, TurningOffWhenTheQuitRequestFailsChangesNothing) {
  {
    auto state = ctl->lock();
    state->enabled = true;
    state->running = true;  // as the last tick saw it; nothing answers now
  }
  auto answer = call("kestrow_set_enabled", {{"on", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "engine not reachable: Connection refused");
  EXPECT_TRUE(ctl->lock()->enabled);
  EXPECT_FALSE(settings_file());
}

TEST_F(EngineCommands, TurningOffOurEngineAsksItToQuitAndClearsTheState) {
  app->real_time = true;  // the engine ends in real time, within the first polls
  turn_on_and_wait_for_answer();
  const auto before = app->clock().now();
  ASSERT_EQ(call("kestrow_set_enabled", {{"on", false}}), json({{"ok", true}}));
  // Less than the 10 s grace shows the child ended on its own rather than being killed.
  EXPECT_LT(app->clock().now() - before, seconds(10));  // it ended by itself
  EXPECT_EQ(engine.request_lines().back(), "POST /api/quit");
  auto state = ctl->lock();
  EXPECT_FALSE(state->enabled || state->running || state->adopted || state->child || state->status);
  EXPECT_EQ(state->error, "");
  EXPECT_EQ(line(), "Kestrow: off");
  EXPECT_EQ(*settings_file(), "{\n  \"enabled\": false,\n  \"autostart\": false\n}");
}

// In this mode the started engine never answers, so no tick sets running and no quit request is
// sent. turn_off then waits the full grace on the test clock before killing the child.
TEST_F(EngineCommands, TurningOffAnEngineThatNeverAnsweredKillsItAfterTenSeconds) {
  engine.set_mode("deaf");
  ASSERT_EQ(call("kestrow_set_enabled", {{"on", true}}), json({{"ok", true}}));
  ASSERT_TRUE(engine.wait_for_starts(1));
  auto child = ctl->lock()->child;
  const auto before = app->clock().now();

  ASSERT_EQ(call("kestrow_set_enabled", {{"on", false}}), json({{"ok", true}}));
  EXPECT_GT(app->clock().now() - before, seconds(10));
  EXPECT_TRUE(engine.requests().empty());
  EXPECT_EQ(log.lines().back(), "[kestrow] engine didn't exit in time; killing it");
  auto ended = child->try_wait();
  ASSERT_TRUE(ended && *ended);
  // try_wait reports that the child has ended, and that the kill signal ended it.
  EXPECT_EQ((*ended)->signal, SIGKILL);
  EXPECT_FALSE(ctl->lock()->child);
}

// The fake engine already answers when the tick runs, so it is adopted; with no child to wait on,
// the test clock doesn't move.
TEST_F(EngineCommands, TurningOffAnAdoptedEngineAnswersAtOnce) {
  engine.start();
  ctl->lock()->enabled = true;
  engine_tick(*app, *ctl, client);
  ASSERT_TRUE(ctl->lock()->adopted);
  const auto before = app->clock().now();
  ASSERT_EQ(call("kestrow_set_enabled", {{"on", false}}), json({{"ok", true}}));
  EXPECT_EQ(app->clock().now(), before);
  EXPECT_EQ(engine.request_lines().back(), "POST /api/quit");
  EXPECT_FALSE(ctl->lock()->adopted);
}

TEST_F(EngineCommands, AutostartGoesThroughThePlugin) {
  ctl->lock()->enabled = true;
  auto& login = dynamic_cast<testing::FakeStartAtLogin&>(app->start_at_login());
  ASSERT_EQ(call("kestrow_set_autostart", {{"on", true}}),
            json({{"autostart", true}, {"ok", true}}));
  EXPECT_TRUE(login.enabled);
  EXPECT_TRUE(ctl->lock()->autostart);
  EXPECT_EQ(*settings_file(), "{\n  \"enabled\": true,\n  \"autostart\": true\n}");

  // A failing plugin leaves the flag and the file as the previous call set them.
  login.failure = "read-only folder";
  auto answer = call("kestrow_set_autostart", {{"on", false}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Couldn't change start-at-login: read-only folder");
  EXPECT_TRUE(ctl->lock()->autostart);
  EXPECT_EQ(*settings_file(), "{\n  \"enabled\": true,\n  \"autostart\": true\n}");
}

TEST_F(EngineCommands, SwitchesNeedABooleanOn) {
  for (const std::string name : {"kestrow_set_enabled", "kestrow_set_autostart"}) {
    // A missing on, a text and a number are each refused by the shell, naming the command.
    for (const json& payload : {json::object(), json{{"on", "true"}}, json{{"on", 1}}}) {
      auto answer = call(name, payload);
      ASSERT_FALSE(answer) << name << payload;
      EXPECT_NE(answer.error().find(name), std::string::npos) << answer.error();
    }
  }
  EXPECT_FALSE(ctl->lock()->enabled);
  EXPECT_FALSE(settings_file());
}

// Each command adds exactly one task entry per call, even when called without arguments.
TEST_F(EngineCommands, EngineCommandsRunAsTasks) {
  for (const std::string name :
       {"kestrow_status", "kestrow_api", "kestrow_set_enabled", "kestrow_set_autostart"}) {
    const auto tasks_before = std::ranges::count(app->log.entries(), std::string("task"));
    (void)call(name);
    EXPECT_EQ(std::ranges::count(app->log.entries(), std::string("task")), tasks_before + 1)
        << name;
  }
}

}  // namespace
}  // namespace veyla::kestrow
