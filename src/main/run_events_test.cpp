#include "main/run_events.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/support/engine_room.hpp"
#include "tests/support/thread_names.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::program {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::Not;

class RunEvents : public testing::EngineRoom {
 protected:
  RunEvents() {
    shared.ctl = ctl;
    shared.engine = client;
    app->run_handler = [this](shell::App& running, shell::RunEvent& event) {
      handle_run_event(running, event, shared);
    };
  }
  void engine_reports(std::optional<json> status, bool running = true) {
    auto state = ctl->lock();
    state->running = running;
    state->status = std::move(status);
  }

  SharedState shared = make_shared_state();
};

TEST_F(RunEvents, OnlyAnExitWithoutCodeWhileRecordingIsHeldBack) {
  const json recording = {{"recorder", {{"state", "recording"}}}};
  const json encoding = {{"recorder", {{"encoding", {"service.mp4"}}}}};
  const json idle = {{"recorder", {{"state", "idle"}}}};
  struct Case {
    std::string name;
    std::optional<int> code;
    std::optional<json> status;
    bool running;
    bool held_back;
  } cases[] = {
      {"last window closed while recording", std::nullopt, recording, true, true},
      {"last window closed while encoding", std::nullopt, encoding, true, true},
      {"last window closed, nothing recorded", std::nullopt, idle, true, false},
      {"last window closed, engine down", std::nullopt, recording, false, false},
      {"last window closed, no status yet", std::nullopt, std::nullopt, true, false},
      {"quit guard's exit while recording", 0, recording, true, false},
      {"restart after an update", shell::kRestartExitCode, recording, true, false},
  };
  for (const auto& c : cases) {
    engine_reports(c.status, c.running);
    const auto dialogs = app->dialogs().size();
    EXPECT_EQ(app->raise_exit_request(c.code), c.held_back) << c.name;
    // A held-back exit goes to the quit guard, which asks.
    EXPECT_EQ(app->dialogs().size(), dialogs + (c.held_back ? 1 : 0)) << c.name;
  }
  EXPECT_EQ(app->dialogs().back().title, "Kestrow is recording");
  EXPECT_TRUE(engine.requests().empty());
}

TEST_F(RunEvents, TheEndOfTheLoopStopsTheSupervisorAndTheEngine) {
  engine.start();
  ctl->lock()->enabled = true;
  ASSERT_TRUE(shared.supervisor->start(*app, ctl, client));  // ticking flat out: a manual clock
  ASSERT_TRUE(testing::wait_until([&] { return ctl->lock()->running; }))
      << "the engine was never adopted";
  shell::RunEvent exit_event = shell::ExitEvent{};
  app->run_handler(*app, exit_event);

  EXPECT_EQ(engine.request_lines().back(), "POST /api/quit");
  const auto requests = engine.requests().size();
  engine.start();  // a supervisor still ticking would ask this one for its status
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(engine.requests().size(), requests);

  app->run_handler(*app, exit_event);  // a second stop finds nothing to do
  EXPECT_EQ(engine.requests().size(), requests);
}

// A tick held by the engine (its status reply trickles in over minutes) holds the end only until
// the request's deadline: the supervisor has ended when the Exit event returns, and the engine
// this program started is ended too.
TEST_F(RunEvents, TheEndWaitsForAHeldTickUntilItsDeadlineAndEndsOurEngine) {
  ctl->lock()->enabled = true;
  ASSERT_TRUE(shared.supervisor->start(*app, ctl, client));  // ticking flat out: a manual clock
  ASSERT_TRUE(testing::wait_until([&] { return ctl->lock()->running; }))
      << "our engine never answered";
  ASSERT_EQ(engine.starts().size(), 1u);
  const pid_t pid = engine.starts()[0]["pid"];
  engine.set_trickle("GET", "/api/status", std::chrono::seconds(2));
  ASSERT_TRUE(engine.wait_for_trickle());

  shell::RunEvent exit_event = shell::ExitEvent{};
  app->run_handler(*app, exit_event);
  EXPECT_THAT(testing::thread_names(), Not(Contains("kestrow-supervi")));
  EXPECT_NE(::kill(pid, 0), 0) << "our engine was left running";
  EXPECT_EQ(engine.starts().size(), 1u);
}

}  // namespace
}  // namespace veyla::program
