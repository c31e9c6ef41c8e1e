/*
 * Drives `PowerWorker::tick` by hand with a manual clock, a fake keep-awake request and a captured
 * log. The tests check the reasons, the `holding` flag, the requests sent, and when the log and
 * tray change. Engine status is written straight into the `Ctl` state. Page holds go through
 * `set_page_hold`, timed by the manual clock.
 */
#include "power/power_worker.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "power/power_settings.hpp"
#include "power/power_status.hpp"
#include "shell/menu_model.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::power {
namespace {

using nlohmann::json;
using std::chrono::seconds;
using Lines = std::vector<std::string>;
using Reasons = std::vector<std::string>;

// The captured form of the worker's two log lines, tagged "power".
constexpr const char* kAwakeLine = "[power] keeping the computer awake";
constexpr const char* kSleepLine = "[power] computer may sleep normally";

class PowerWorkerTest : public ::testing::Test {
 protected:
  // The worker copies the tray item out of `Power` only when `holding` changes, so it must be
  // there before the first tick.
  PowerWorkerTest() { power.lock()->tray_item = tray; }

  void set_mode(std::string mode) { power.lock()->mode = std::move(mode); }

  // The engine link is on and the engine answered with this status text.
  void engine_reports(std::string_view status) {
    // Engine reasons count only with the link on, the engine running and a status present, as the
    // link test below checks one condition at a time.
    auto state = ctl.lock();
    state->enabled = true;
    state->running = true;
    state->status = json::parse(status);
  }

  // Takes the manual clock's current time, so later `advance` calls measure the 150 s from this
  // call.
  void hold_now(bool on) { set_page_hold(power, on, clock.now()); }

  bool holding() { return power.lock()->holding; }
  Reasons reasons() { return power.lock()->reasons; }
  std::string tray_text() const { return tray->spec().text; }

  ManualClock clock;
  Guarded<kestrow::Ctl> ctl;
  // Starts in the default mode, which wants the computer awake with no reasons, as the first tests
  // rely on.
  Guarded<Power> power{Power{.mode = default_mode()}};
  std::shared_ptr<shell::ModelMenuItem> tray = std::make_shared<shell::ModelMenuItem>(
      shell::MenuItemSpec{.id = "power_state", .text = "", .enabled = false});
  testing::FakeKeepAwake keep_awake;
  testing::LogCapture log;
  // Declared last, so it is built after everything it refers to and destroyed first.
  PowerWorker worker{clock, ctl, power, keep_awake};
};

TEST_F(PowerWorkerTest, WithoutSettingsTheFirstTickKeepsTheComputerAwake) {
  testing::TempDir data;
  // A fresh data folder holds no settings, so `read_power_mode` falls back to the default mode.
  auto app = testing::make_fake_app();
  app->data_dir = data.path();
  set_mode(read_power_mode(*app));

  worker.tick();
  EXPECT_TRUE(holding());
  EXPECT_EQ(log.lines(), Lines{kAwakeLine});
  EXPECT_EQ(tray_text(), "Keeping this computer awake");
  EXPECT_EQ(keep_awake.requests, std::vector<bool>{true});
}

TEST_F(PowerWorkerTest, AsksOnlyWhenTheWantedStateChanges) {
  // Three ticks wanting the same state send one request, because `granted_` matches from the
  // second tick on.
  for (int i = 0; i < 3; ++i) worker.tick();
  EXPECT_EQ(keep_awake.requests, std::vector<bool>{true});

  set_mode("off");
  // With mode "off", two ticks send one false request and log one sleep line, since `shown_`
  // changes only once.
  worker.tick();
  worker.tick();
  EXPECT_EQ(keep_awake.requests, (std::vector<bool>{true, false}));
  EXPECT_FALSE(holding());
  EXPECT_EQ(log.lines(), (Lines{kAwakeLine, kSleepLine}));
  EXPECT_EQ(tray_text(), "This computer may sleep");
}

TEST_F(PowerWorkerTest, ARefusalIsAskedAgainAtTheNextTick) {
  // Each refusal leaves `granted_` empty, so every tick asks again. `holding` is false from the
  // first tick and differs from the unset `shown_`, so the sleep line appears once.
  keep_awake.refusing = true;
  worker.tick();
  worker.tick();
  EXPECT_FALSE(holding());
  EXPECT_EQ(keep_awake.requests, (std::vector<bool>{true, true}));
  EXPECT_EQ(log.lines(), Lines{kSleepLine});
  EXPECT_EQ(tray_text(), "This computer may sleep");

  keep_awake.refusing = false;
  // Accepted now: `holding` turns true, which logs the awake line and changes the tray.
  worker.tick();
  EXPECT_TRUE(holding());
  EXPECT_EQ(log.lines(), (Lines{kSleepLine, kAwakeLine}));
  EXPECT_EQ(tray_text(), "Keeping this computer awake");
}

TEST_F(PowerWorkerTest, ReasonsComeInTableOrderWithAPageHoldLast) {
  set_mode("service");
  // Recording plus a non-empty encoding list gives two engine reasons, and `tick` appends the page
  // hold after them.
  engine_reports(R"({"recorder": {"state": "recording", "encoding": ["a.mp4"]}})");
  hold_now(true);
  worker.tick();
  EXPECT_EQ(reasons(), (Reasons{"Kestrow is recording", "Kestrow is preparing a recording",
                                "Veyla is uploading"}));
  EXPECT_TRUE(holding());
}

// The engine's values count only with the JSON type each row names, as the reader gives them.
TEST_F(PowerWorkerTest, EngineReasonsReadTheStatusStrictly) {
  // Each case replaces the whole status and ticks once; only the reasons are checked.
  const Reasons none;
  const Reasons uploads{"Kestrow has uploads to send"};
  const Reasons service{"a service time is starting or on"};
  struct Case {
    const char* status;
    Reasons reasons;
  } cases[] = {
      {R"({"upload": {"queue_files": 0}})", none},
      {R"({"upload": {"queue_files": 2.0}})", none},
      {R"({"upload": {"queue_files": -1}})", none},
      {R"({"upload": {"queue_files": "3"}})", none},
      {R"({"upload": {"queue_files": 2e0}})", none},
      {R"({"upload": {"queue_files": 2}})", uploads},
      {R"({"upload": 2})", none},
      {R"({"service_near": false, "window_soon": true})", none},
      {R"({"service_near": true, "window_soon": false})", service},
      {R"({"window_soon": true})", service},
      {R"({"service_near": null, "window_soon": true})", service},
      {R"({"service_near": "yes", "window_soon": true})", service},
      {R"({"window_soon": 1})", none},
      {R"({"recorder": {"state": "stopping"}})", {"Kestrow is finishing a recording"}},
      {R"({"recorder": {"state": "idle", "encoding": []}})", none},
      {R"({"recorder": {"encoding": "a.mp4"}})", none},
      {R"({"recorder": "recording"})", none},
      {R"({"atem": {"streaming": true}})", {"the livestream is on"}},
      {R"({"atem": {"streaming": "true"}})", none},
      {R"(["recording"])", none},
  };
  // Uploads count only for a positive JSON integer, since 2.0 and 2e0 parse as floats.
  // `window_soon` true counts unless `service_near` is false. A `service_near` true counts on its
  // own, and a non-boolean `service_near` is passed over. A top-level array gives nothing.
  for (const auto& c : cases) {
    engine_reports(c.status);
    worker.tick();
    EXPECT_EQ(reasons(), c.reasons) << c.status;
  }
}

TEST_F(PowerWorkerTest, EngineReasonsOnlyWhileTheLinkIsOnAndTheEngineAnswers) {
  struct Case {
    bool enabled;
    bool running;
    bool status;
    bool counted;
  } cases[] = {
      {true, true, true, true},
      {false, true, true, false},
      {true, false, true, false},
      {true, true, false, false},
  };
  for (const auto& c : cases) {
    // Each case starts from a status that counts the livestream, then takes away one condition.
    engine_reports(R"({"atem": {"streaming": true}})");
    {
      auto state = ctl.lock();
      state->enabled = c.enabled;
      state->running = c.running;
      // A status that is absent counts as no answer from the engine.
      if (!c.status) state->status.reset();
    }
    worker.tick();
    EXPECT_EQ(reasons(), c.counted ? Reasons{"the livestream is on"} : Reasons{})
        << c.enabled << c.running << c.status;
  }
}

TEST_F(PowerWorkerTest, APageHoldEnds150SecondsAfterTheLatestCall) {
  set_mode("service");
  hold_now(true);
  worker.tick();
  EXPECT_TRUE(holding());
  EXPECT_EQ(reasons(), Reasons{"Veyla is uploading"});

  // The hold began at t=0 and ran to 150. Renewing it at t=100 moves the end to 250.
  clock.advance(seconds(100));
  hold_now(true);
  clock.advance(seconds(149));
  // At t=249, which is before 250, the hold still counts.
  worker.tick();
  EXPECT_TRUE(holding());

  clock.advance(seconds(1));
  // At t=250 the time is not before the end, so `tick` drops the reason and clears `hold_until`.
  worker.tick();
  EXPECT_FALSE(holding());
  EXPECT_EQ(reasons(), Reasons{});
  EXPECT_FALSE(power.lock()->hold_until);
  EXPECT_EQ(log.lines(), (Lines{kAwakeLine, kSleepLine}));
  EXPECT_EQ(tray_text(), "This computer may sleep");
}

TEST_F(PowerWorkerTest, OffKeepsTheReasonsButNeverHolds) {
  set_mode("off");
  // Mode "off" still records reasons, so the status shows them while `holding` stays false.
  engine_reports(R"({"recorder": {"state": "recording"}})");
  hold_now(true);
  worker.tick();
  // A false request is sent on the first tick, because `granted_` starts unknown.
  EXPECT_EQ(keep_awake.requests, std::vector<bool>{false});
  EXPECT_EQ(log.lines(), Lines{kSleepLine});
  // `kestrow_on` is true here because `engine_reports` turned the link on.
  EXPECT_EQ(power_status_json(power, ctl),
            json::parse(R"({"holding": false, "kestrow_on": true, "mode": "off",
                            "reasons": ["Kestrow is recording", "Veyla is uploading"]})"));
}

// A new list of reasons while `holding` stays true updates `reasons` only, without logging, tray
// text or a new request.
TEST_F(PowerWorkerTest, NewReasonsWhileStillHoldingTellNobody) {
  set_mode("service");
  engine_reports(R"({"recorder": {"state": "recording"}})");
  worker.tick();
  (void)tray->set_text("untouched");

  // The hand-set tray text above would be overwritten if the worker wrote to the tray again.
  engine_reports(R"({"upload": {"queue_files": 4}})");
  worker.tick();
  EXPECT_TRUE(holding());
  EXPECT_EQ(reasons(), Reasons{"Kestrow has uploads to send"});
  EXPECT_EQ(log.lines(), Lines{kAwakeLine});
  EXPECT_EQ(tray_text(), "untouched");
  EXPECT_EQ(keep_awake.requests, std::vector<bool>{true});
}

}  // namespace
}  // namespace veyla::power
