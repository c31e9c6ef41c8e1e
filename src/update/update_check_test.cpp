/*
 * Tests the update check through UpdateRoom's scripted updater. Each test scripts what the updater
 * offers, downloads or fails with, and starts a check from the page call or the tray menu. It then
 * waits for the check thread to end and inspects the shared state, the log, the tray item and the
 * notifications. The cases cover a full download, refusal while busy, failures before and after an
 * offer, clearing an offer, notes, a clock before 1970 and the menu opening the settings.
 */
#include "update/update_check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/update_room.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::update {
namespace {

using nlohmann::json;

class UpdateCheck : public testing::UpdateRoom {
 protected:
  // A check from the page, which always answers {"ok": true}, then its end.
  void check() {
    auto answer = call("update_check");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json({{"ok", true}}));
    wait_for_check();
  }
  void offer(const std::string& version, std::optional<std::string> notes = std::nullopt) {
    script->check = testing::release_of(version, std::move(notes));
  }
  std::uint64_t wall_seconds() { return seconds_since_1970(app->clock().wall_now()); }
};

TEST_F(UpdateCheck, DownloadsTheOfferedReleaseAndAnnouncesIt) {
  offer("0.6.42", "Fixes");
  script->download = std::vector<std::uint8_t>{1, 2, 3};
  check();
  // The tray item and the announcement follow the check's end, on the check's thread.
  ASSERT_TRUE(testing::wait_until([&] {
    app->run_posted();
    return !app->notifications().empty();
  })) << "no announcement";

  auto after = state();
  EXPECT_TRUE(after.ready);
  EXPECT_FALSE(after.checking);
  ASSERT_TRUE(after.pending);
  EXPECT_EQ(after.pending->version, "0.6.42");
  EXPECT_EQ(after.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(after.available, "0.6.42");
  EXPECT_EQ(after.notes, "Fixes");
  EXPECT_EQ(after.checked_at, wall_seconds());
  EXPECT_EQ(after.error, "");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"[update] version 0.6.42 available, downloading",
                                      "[update] version 0.6.42 downloaded (3 bytes)"}));
  EXPECT_EQ(tray->spec().text, "Restart to update to 0.6.42");
  EXPECT_TRUE(tray->spec().enabled);
  ASSERT_EQ(app->notifications().size(), 1u);
  const auto notification = app->notifications()[0];
  EXPECT_EQ(notification.title, "A new version of Veyla is ready");
  EXPECT_EQ(notification.body,
            "Version 0.6.42 installs the next time the app is idle, or choose Restart to update "
            "from the tray icon. It never restarts while Orvet is on or Kestrow is recording.");
  EXPECT_EQ(notification.extra.at("path"), "/app");
}

TEST_F(UpdateCheck, StartsNothingWhileACheckAnUpdateOrAnInstallationIsThere) {
  // One case for each non-Idle state; Installing also sets `ready`.
  struct Case {
    std::string name;
    bool checking;
    bool ready;
    bool installing;
  } cases[] = {
      {"checking", true, false, false},
      {"ready", false, true, false},
      {"installing", false, true, true},
  };
  for (const auto& c : cases) {
    {
      auto state = upd->lock();
      state->checking = c.checking;
      state->ready = c.ready;
      state->installing = c.installing;
      // A changed `error` would show that begin_check ran, because it clears the error.
      state->error = "earlier";
    }
    auto answer = call("update_check");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json({{"ok", true}})) << c.name;
    auto after = state();
    EXPECT_EQ(after.error, "earlier") << c.name;
    EXPECT_EQ(after.checking, c.checking) << c.name;
    EXPECT_EQ(after.ready, c.ready) << c.name;
    EXPECT_EQ(after.installing, c.installing) << c.name;
    *upd->lock() = Upd{};  // no thread ends what the test set
  }
  // No case built an updater, so no check thread ran.
  EXPECT_EQ(script->builds, 0);
}

TEST_F(UpdateCheck, AFailedDownloadOrSignatureKeepsTheOfferedVersion) {
  for (const std::string failure :
       {"Download request failed with status: 404", "the package's signature does not verify"}) {
    offer("0.6.42", "Fixes");
    // The offer succeeds and the download fails, so `available` and `notes` are already stored
    // when the failure ends the check.
    script->download = std::unexpected(failure);
    check();
    auto after = state();
    EXPECT_EQ(after.error, failure);
    EXPECT_EQ(after.available, "0.6.42");
    EXPECT_EQ(after.notes, "Fixes");
    EXPECT_FALSE(after.ready);
    // end_failed_check never touches `pending` or `bytes`, and no download set them.
    EXPECT_FALSE(after.pending);
    EXPECT_FALSE(after.bytes);
    EXPECT_EQ(after.checked_at, wall_seconds());
    EXPECT_EQ(log.lines().back(), "[update] check failed: " + failure);
    // The tray keeps its starting text because only a download changes it.
    EXPECT_EQ(tray->spec().text, "Restart to update");
  }
}

TEST_F(UpdateCheck, AFailureBeforeAnOfferKeepsTheLastOfferedVersion) {
  // A failure before an offer never reaches the step that overwrites `available`.
  upd->lock()->available = "0.6.40";
  struct Case {
    std::string name;
    std::optional<std::string> build_failure;
    std::expected<std::optional<shell::UpdateRelease>, std::string> check;
  } cases[] = {
      {"no updater", "no updater settings", std::nullopt},
      {"no network", std::nullopt, std::unexpected("Could not resolve host")},
  };
  for (const auto& c : cases) {
    script->build_failure = c.build_failure;
    script->check = c.check;
    check();
    // Picks the build failure when one is set, else the check's error.
    const std::string message = c.build_failure.value_or("Could not resolve host");
    auto after = state();
    EXPECT_EQ(after.error, message) << c.name;
    EXPECT_EQ(after.available, "0.6.40") << c.name;
    EXPECT_EQ(after.checked_at, wall_seconds()) << c.name;
    EXPECT_EQ(log.lines().back(), "[update] check failed: " + message) << c.name;
  }
}

TEST_F(UpdateCheck, NoUpdateAfterAFailedDownloadClearsTheOffer) {
  offer("0.6.42", "Fixes");
  script->download = std::unexpected("Download request failed with status: 500");
  check();

  // The second check offers nothing: end_check_up_to_date clears `available`, begin_check has
  // already cleared the earlier error, and `notes` keeps its value.
  script->check = std::nullopt;
  check();
  auto after = state();
  EXPECT_FALSE(after.available);
  EXPECT_EQ(after.notes, "Fixes");
  EXPECT_FALSE(after.ready);
  EXPECT_EQ(after.error, "");
  EXPECT_EQ(log.lines().back(), "[update] up to date");
}

TEST_F(UpdateCheck, AReleaseWithoutNotesClearsEarlierNotes) {
  upd->lock()->notes = "Old notes";
  offer("0.6.42");
  check();
  EXPECT_FALSE(state().notes);
}

TEST_F(UpdateCheck, AClockBefore1970GivesZero) {
  // One hour before the epoch floors to -3600 seconds, which seconds_since_1970 turns into 0.
  app->clock_.set_wall(Clock::WallTime{} - std::chrono::hours(1));
  check();
  EXPECT_EQ(state().checked_at, 0u);
}

TEST_F(UpdateCheck, TheMenuChecksThenOpensTheSettings) {
  ASSERT_TRUE(app->build_window({.label = "main", .visible = false}));
  offer("0.6.42");
  app->click_menu("check_updates");
  wait_for_check();
  EXPECT_TRUE(state().ready);
  auto main = app->fake_window("main");
  EXPECT_TRUE(main->visible());
  // The menu's last script on the main window navigates to the settings page.
  EXPECT_THAT(main->scripts().back(), ::testing::HasSubstr("settings/app"));

  // A waiting update: nothing starts, and the settings still open.
  const auto shown = main->scripts().size();
  app->click_menu("check_updates");
  // In Ready begin_check refuses, so the second click builds no updater but still opens the
  // settings once more.
  EXPECT_EQ(script->builds, 1);
  EXPECT_EQ(main->scripts().size(), shown + 1);
}

TEST_F(UpdateCheck, TheMenuChecksWithoutAMainWindow) {
  offer("0.6.42");
  app->click_menu("check_updates");
  wait_for_check();
  EXPECT_TRUE(state().ready);
}

}  // namespace
}  // namespace veyla::update
