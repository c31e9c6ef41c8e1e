/*
 * Tests quit_guard against a fake engine that the fixture starts, so `Ctl` looks like an engine
 * this program adopted. Each test sets the last status under the lock, calls quit_guard and waits
 * for the app's tasks. It then reads the dialogs shown, the request lines the fake engine received
 * and the "exit" entries of the app's log. A status with a livestream or a recording asks first. A
 * confirmation sends the stop requests before the quit, and a refusal sends nothing at all.
 */
#include "kestrow/quit_guard.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/engine_room.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::kestrow {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Minimal statuses for each of the two conditions that make quit_guard ask before quitting.
const json kRecording = {{"recorder", {{"state", "recording"}}}};
const json kLive = {{"orvet", {{"live", true}}}};

// An engine that another program started answers; `Ctl` holds its last status.
class QuitGuard : public testing::EngineRoom {
 protected:
  void SetUp() override { engine.start(); }

  // Sets both sides to the same status: the fake engine's reply to later status requests and Ctl's
  // cached copy. It also sets enabled and running, so the guard treats the engine as answering.
  void engine_reports(const json& status) {
    engine.reply_json("GET", "/api/status", status);
    auto state = ctl->lock();
    state->enabled = true;
    state->running = true;
    state->status = status;
  }
  // wait_for_tasks lets the tasks quit_guard spawned finish before the test checks dialogs,
  // requests and exits.
  void quit() {
    quit_guard(*app, ctl, client);
    app->wait_for_tasks();
  }
  // Only log entries starting with "exit " count, so a test can compare how many exits happened
  // before and after a quit.
  std::vector<std::string> exits() {
    std::vector<std::string> found;
    for (const auto& entry : app->log.entries()) {
      if (entry.starts_with("exit ")) found.push_back(entry);
    }
    return found;
  }
};

// Both live and recording are reported, yet only the live dialog is expected. The confirmed path
// stops only the livestream, with no POST /api/record, before the quit.
TEST_F(QuitGuard, LiveAsksFirstAndAConfirmationEndsTheLivestreamNotTheRecording) {
  engine_reports({{"orvet", {{"live", true}}}, {"recorder", {{"state", "recording"}}}});
  quit();
  ASSERT_EQ(app->dialogs().size(), 1u);
  const auto dialog = app->dialogs()[0];
  EXPECT_EQ(dialog.kind, shell::MessageDialog::Kind::warning);
  EXPECT_EQ(dialog.title, "Orvet is live");
  EXPECT_EQ(dialog.message,
            "Orvet is livestreaming right now. Quitting ends the livestream.\n\nKeep the app "
            "running until the service is over.");
  EXPECT_EQ(dialog.yes_no,
            (std::pair<std::string, std::string>{"End it and quit", "Keep streaming"}));
  EXPECT_TRUE(exits().empty());

  app->answer_dialog(0, true);
  app->wait_for_tasks();
  // Each stop request is followed by a status request, and the quit comes last.
  EXPECT_EQ(
      engine.request_lines(),
      (std::vector<std::string>{"POST /api/orvet/live", "GET /api/status", "POST /api/orvet/stop",
                                "GET /api/status", "POST /api/quit"}));
  EXPECT_TRUE(engine.requests()[0].ends_with("\r\n\r\n{\"on\":false}"));
  EXPECT_TRUE(engine.requests()[2].ends_with("\r\n\r\n{}"));
  EXPECT_EQ(exits(), std::vector<std::string>{"exit 0"});
}

TEST_F(QuitGuard, RecordingAsksFirstAndAConfirmationStopsTheRecordingThreeSecondsBeforeTheEngine) {
  engine_reports(kRecording);
  quit();
  ASSERT_EQ(app->dialogs().size(), 1u);
  const auto dialog = app->dialogs()[0];
  EXPECT_EQ(dialog.kind, shell::MessageDialog::Kind::warning);
  EXPECT_EQ(dialog.title, "Kestrow is recording");
  EXPECT_EQ(dialog.message,
            "Tolvaren Kestrow is recording a service right now. Quitting stops the recording and "
            "the engine.\n\nKeep the app running (in the tray) until the service is over.");
  EXPECT_EQ(dialog.yes_no, (std::pair<std::string, std::string>{"Quit anyway", "Keep recording"}));

  const auto asked_at = app->clock().now();
  app->answer_dialog(0, true);
  app->wait_for_tasks();
  EXPECT_EQ(engine.request_lines(),
            (std::vector<std::string>{"POST /api/record", "GET /api/status", "POST /api/quit"}));
  EXPECT_TRUE(engine.requests()[0].ends_with("\r\n\r\n{\"action\":\"stop\"}"));
  EXPECT_EQ(app->clock().now() - asked_at, seconds(3));  // the one pause: no process to wait for
  EXPECT_EQ(exits(), std::vector<std::string>{"exit 0"});
}

// One app is reused, so the second refusal answers the newest dialog at index size() - 1. Two
// dialogs, no requests and running still true show that neither refusal touched the engine.
TEST_F(QuitGuard, DecliningLeavesEverythingRunning) {
  for (const json& status : {kLive, kRecording}) {
    engine_reports(status);
    quit();
    app->answer_dialog(app->dialogs().size() - 1, false);
    app->wait_for_tasks();
  }
  EXPECT_EQ(app->dialogs().size(), 2u);
  EXPECT_TRUE(engine.requests().empty());
  EXPECT_TRUE(exits().empty());
  EXPECT_TRUE(ctl->lock()->running);
}

TEST_F(QuitGuard, WithNothingInProgressTheEngineStopsAndTheProgramExits) {
  struct Case {
    std::string name;
    bool running;
    std::optional<json> status;
    std::vector<std::string> requests;
  } cases[] = {
      {"idle engine", true, json{{"recorder", {{"state", "idle"}}}}, {"POST /api/quit"}},
      {"no status yet", true, std::nullopt, {"POST /api/quit"}},
      {"not answering", false, kRecording, {}},
  };
  // Requests and exits are counted from where each case starts, since both logs can carry entries
  // from earlier cases. The "not answering" case keeps a recording status with running false: no
  // dialog appears and no quit is sent.
  for (const auto& c : cases) {
    engine.kill();
    engine.start();
    {
      auto state = ctl->lock();
      state->running = c.running;
      state->status = c.status;
    }
    const auto before = engine.requests().size();
    const auto exits_before = exits().size();
    quit();
    EXPECT_TRUE(app->dialogs().empty()) << c.name;
    // The quit without a question runs on a thread of its own.
    ASSERT_TRUE(testing::wait_until([&] { return exits().size() > exits_before; }))
        << c.name << ": the program did not exit";
    const auto lines = engine.request_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              c.requests)
        << c.name;
    EXPECT_EQ(exits().size(), exits_before + 1) << c.name;
  }
}

}  // namespace
}  // namespace veyla::kestrow
