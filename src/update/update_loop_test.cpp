/*
 * Tests the update loop's timing, when it installs on its own, and its thread, using the
 * UpdateRoom fixture. The timing test runs run_update_loop with ReportingClock, whose sleeps move
 * the fixture's manual clock at once, so hours of passes take no real time. The installation test
 * builds a fresh UpdateLoop for each case and calls tick() once.
 */
#include "update/update_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/update_room.hpp"

namespace veyla::update {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// These waits are shorter than a build's, so 243 sleeps cover 45 + 242 * 60 = 14,565 s of manual
// time, just past one check period.
constexpr UpdateLoopWaits kWaits{.first_pass = seconds(45), .between_passes = seconds(60)};

// The application's manual clock, whose sleeps report to the test before they pass.
class ReportingClock : public Clock {
 public:
  ReportingClock(ManualClock& time, std::function<void(milliseconds)> on_sleep)
      : time_(time), on_sleep_(std::move(on_sleep)) {}
  Instant now() const override { return time_.now(); }
  WallTime wall_now() const override { return time_.wall_now(); }
  // Both sleeps report first and then move the manual clock by the whole duration. The stop token
  // is not consulted here.
  void sleep_for(milliseconds duration) override { pass(duration); }
  void sleep_for(milliseconds duration, const std::stop_token&) override { pass(duration); }

 private:
  void pass(milliseconds duration) {
    on_sleep_(duration);
    time_.advance(duration);
  }
  ManualClock& time_;
  std::function<void(milliseconds)> on_sleep_;
};

class UpdateLoopTest : public testing::UpdateRoom {
 protected:
  UpdateLoop loop() { return UpdateLoop(*app, app->clock(), upd, ctl, engine); }
};

TEST_F(UpdateLoopTest, ChecksAfter45SecondsThenEvery4Hours) {
  struct Sleep {
    milliseconds duration;
    int checks_before;
  };
  std::vector<Sleep> sleeps;
  std::stop_source stop;
  // The count is read after wait_for_check(), because the check a pass starts runs on a thread of
  // its own. The stop requested in the 243rd sleep ends the loop after that sleep.
  ReportingClock clock(app->clock_, [&](milliseconds duration) {
    wait_for_check();
    sleeps.push_back({duration, script->checks});
    if (sleeps.size() == 243) stop.request_stop();
  });
  UpdateLoop passes(*app, clock, upd, ctl, engine);
  run_update_loop(passes, clock, kWaits, stop.get_token());

  ASSERT_EQ(sleeps.size(), 243u);
  EXPECT_EQ(sleeps[0].duration, seconds(45));
  EXPECT_EQ(sleeps[0].checks_before, 0);
  for (std::size_t pass = 1; pass < sleeps.size(); ++pass) {
    EXPECT_EQ(sleeps[pass].duration, seconds(60)) << pass;
  }
  // Pass n runs at 45 s + (n - 1) * 60 s; the second check needs 14,400 s after the first.
  EXPECT_EQ(sleeps[1].checks_before, 1);
  // Pass 241 runs at 45 + 240 * 60 = 14,445 s, exactly 14,400 s after the first check at 45 s. So
  // the sleep after pass 240 still counts one check, and the sleep after pass 241 counts two.
  EXPECT_EQ(sleeps[240].checks_before, 1);
  EXPECT_EQ(sleeps[241].checks_before, 2);
  EXPECT_EQ(sleeps[242].checks_before, 2);
}

TEST_F(UpdateLoopTest, InstallsByItselfOnlyWhenQuietAndNotBusy) {
  enum class Main { hidden, focused, unfocused };
  struct Case {
    std::string name;
    Main main;
    seconds since_focus_change;
    bool busy;
    bool installs;
  } cases[] = {
      {"hidden", Main::hidden, seconds(0), false, true},
      {"hidden but recording", Main::hidden, seconds(0), true, false},
      {"focused", Main::focused, seconds(7200), false, false},
      {"unfocused 1,799 s", Main::unfocused, seconds(1799), false, false},
      {"unfocused 1,800 s", Main::unfocused, seconds(1800), false, true},
  };
  // Every installation fails with this error, so a case that installs leaves the update not ready,
  // and the next case's make_ready() prepares it again.
  script->install = std::unexpected("kept for the test");
  auto main = *app->build_window({.label = "main", .visible = false});
  for (const auto& c : cases) {
    const auto lines_before = log.lines().size();
    make_ready();
    {
      auto state = upd->lock();
      state->focused = c.main == Main::focused;
      state->focus_changed_at = app->clock().now();
    }
    // The focus changes at the current time, then the clock moves by the case's gap: 1,799 s stays
    // below kQuietAfter, and 1,800 s reaches it.
    app->clock_.advance(c.since_focus_change);
    ASSERT_TRUE(c.main == Main::hidden ? main->hide() : main->show());
    {
      auto state = ctl->lock();
      state->running = c.busy;
      state->status = nlohmann::json{{"recorder", {{"state", c.busy ? "recording" : "idle"}}}};
    }

    loop().tick();
    // An installation runs off this thread, so each case waits in real time for installing to
    // clear before it reads the log.
    ASSERT_TRUE(testing::wait_until([this] { return !upd->lock()->installing; }))
        << c.name << ": the installation did not end";
    const auto lines = log.lines();
    const bool installed = std::find(lines.begin() + lines_before, lines.end(),
                                     "[update] installing 0.6.42") != lines.end();
    EXPECT_EQ(installed, c.installs) << c.name;
    EXPECT_EQ(state().ready, !c.installs) << c.name;  // the kept install fails and clears it
  }
}

TEST_F(UpdateLoopTest, RunsAsTheThreadUpdateLoopUntilStopped) {
  app->real_time = true;
  UpdateLoopThread thread;
  ASSERT_TRUE(thread.start(*app, upd, ctl, engine, kWaits));
  EXPECT_FALSE(thread.start(*app, upd, ctl, engine, kWaits));
  thread.stop();  // wakes it from its first 45 s
  // No updater was built, which shows that the stop came before the first pass.
  EXPECT_EQ(script->builds, 0);
}

}  // namespace
}  // namespace veyla::update
