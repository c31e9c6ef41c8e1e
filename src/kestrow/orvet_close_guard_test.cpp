/*
 * Tests close_orvet_window's three outcomes against an engine answering over HTTP. The checks
 * cover the exact request sequence, the request bodies, the dialogs shown and which windows
 * remain. A last test covers the event handler handing the close to a thread. Each test starts
 * with the engine running and both the Orvet and sound windows opened through the same calls the
 * app uses.
 */
#include "kestrow/orvet_close_guard.hpp"

#include <gtest/gtest.h>

#include "kestrow/engine_windows.hpp"
#include "tests/support/engine_room.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::kestrow {
namespace {

using nlohmann::json;

// The Orvet and sound windows open, the stand-in engine answering.
class OrvetCloseGuard : public testing::EngineRoom {
 protected:
  void SetUp() override {
    engine.start();
    open_both();
  }

  void open_both() {
    // Asserted so that orvet is set before any test closes it.
    ASSERT_TRUE(open_orvet_window(*app, client));
    open_sound_window(*app, client);
    orvet = app->fake_window("orvet");
  }

  void orvet_reports(const json& state) { engine.reply_json("GET", "/api/orvet", state); }
  void close_guarded() { close_orvet_window(app->handle(), orvet, client); }
  bool both_closed() const { return !app->window("orvet") && !app->window("orvet-sound"); }

  std::shared_ptr<testing::FakeWindow> orvet;
};

TEST_F(OrvetCloseGuard, WhileLiveTheWindowStaysAndTheUserIsToldWhy) {
  orvet_reports({{"live", true}, {"windows", {{"app", false}}}});
  close_guarded();
  // While live only the read is made: no stop and no window-closed report.
  EXPECT_EQ(engine.request_lines(), std::vector<std::string>{"GET /api/orvet"});
  ASSERT_EQ(app->dialogs().size(), 1u);
  const auto dialog = app->dialogs()[0];
  EXPECT_EQ(dialog.kind, shell::MessageDialog::Kind::warning);
  EXPECT_EQ(dialog.title, "End your livestream first");
  EXPECT_EQ(dialog.message,
            "You're live right now. End the livestream in Orvet first, then close Orvet.");
  // An unset yes_no means the dialog has a single OK button.
  EXPECT_FALSE(dialog.yes_no) << "a single OK button";
  EXPECT_TRUE(app->window("orvet"));
  EXPECT_TRUE(app->window("orvet-sound"));
}

TEST_F(OrvetCloseGuard, NotLiveStopsOrvetThenSaysThePageClosedThenBothWindowsGo) {
  // None of these has "live" exactly true. They are false, the string "yes", an array instead of
  // an object, and the number 1 alongside a string "true" for the program. Each must take the
  // not-live path.
  for (const json& state : {json{{"live", false}}, json{{"live", "yes"}}, json::array(),
                            json{{"live", 1}, {"windows", {{"app", "true"}}}}}) {
    SCOPED_TRACE(state.dump());
    // Windows are reopened on each pass because the previous pass destroyed them. before skips the
    // earlier passes' requests, so only this pass's lines are compared.
    open_both();
    orvet_reports(state);
    const auto before = engine.request_lines().size();
    close_guarded();
    const auto lines = engine.request_lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              (std::vector<std::string>{"GET /api/orvet", "POST /api/orvet/stop",
                                        "POST /api/orvet/window-closed"}));
    // Raw requests end with their body after the blank line: an empty object for the stop, and the
    // page marker for window-closed.
    EXPECT_TRUE(engine.requests()[before + 1].ends_with("\r\n\r\n{}"));
    EXPECT_TRUE(engine.requests()[before + 2].ends_with("\r\n\r\n{\"window\":\"page\"}"));
    EXPECT_TRUE(both_closed());
    EXPECT_TRUE(app->dialogs().empty());
  }
}

TEST_F(OrvetCloseGuard, OrvetsOwnProgramKeepsOrvetRunningEvenWhenLive) {
  // Live, but Orvet's program has it: the stop is skipped and no dialog is shown, yet both windows
  // close.
  orvet_reports({{"live", true}, {"windows", {{"app", true}}}});
  close_guarded();
  EXPECT_EQ(engine.request_lines(),
            (std::vector<std::string>{"GET /api/orvet", "POST /api/orvet/window-closed"}));
  EXPECT_TRUE(both_closed());
  EXPECT_TRUE(app->dialogs().empty());
}

TEST_F(OrvetCloseGuard, WithTheEngineDownBothWindowsStillGo) {
  // Every call fails, so is_true gives false, the not-live path is taken and the windows still go.
  engine.kill();
  close_guarded();
  EXPECT_TRUE(both_closed());
}

TEST_F(OrvetCloseGuard, AnEngineReplyWithoutJsonCountsAsNotLive) {
  // A 500 reply with an HTML body is not JSON, so it counts as not live and the second request is
  // the stop.
  engine.reply("GET", "/api/orvet", "HTTP/1.0 500 Oops\r\n\r\n<html>live</html>");
  close_guarded();
  EXPECT_EQ(engine.request_lines().at(1), "POST /api/orvet/stop");
  EXPECT_TRUE(both_closed());
}

TEST_F(OrvetCloseGuard, ACloseRequestIsHeldWhileTheGuardDecidesOnAThreadOfItsOwn) {
  orvet_reports({{"live", false}});
  // With the engine hanging, the handler returning at once shows it does not wait for the reply.
  engine.set_hang(true);  // the guard waits for the engine meanwhile
  shell::WindowEvent close{.kind = shell::WindowEvent::Kind::close_requested};
  orvet->fire(close);
  EXPECT_TRUE(close.prevent_close);
  EXPECT_TRUE(app->window("orvet")) << "the handler did not wait for the engine";

  engine.set_hang(false);
  // Killing the engine makes the pending read fail, which lets the guard finish.
  engine.kill();  // the pending request fails; the guard goes on without the engine
  EXPECT_TRUE(testing::wait_until([&] { return both_closed(); }))
      << "the guard did not close both windows once the engine was gone";

  shell::WindowEvent focus{.kind = shell::WindowEvent::Kind::focus_changed, .focused = true};
  // Events other than a close request leave prevent_close untouched.
  orvet->fire(focus);
  EXPECT_FALSE(focus.prevent_close);
}

}  // namespace
}  // namespace veyla::kestrow
