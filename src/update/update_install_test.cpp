/*
 * Tests installation in two fixtures. UpdateInstall drives it through the page call and the tray
 * menu against a scripted updater and checks refusals, the status answer while installing, a
 * successful restart, and how a failure puts the state, tray and engine hold back.
 * UpdateInstallEngine runs it against a launched engine process and follows that process through
 * the engine ticks: it ends before the install runs, no tick restarts it during the install, and
 * it starts again after a failed installation.
 */
#include "update/update_install.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include "kestrow/supervisor.hpp"
#include "tests/support/engine_room.hpp"
#include "tests/support/update_room.hpp"

namespace veyla::update {
namespace {

using nlohmann::json;

const json kRecording = {{"recorder", {{"state", "recording"}}}};

class UpdateInstall : public testing::UpdateRoom {
 protected:
  // The position is below zero while the line is absent from the app's log.
  bool restarted() { return app->log.position("exit 2147483647") >= 0; }
};

TEST_F(UpdateInstall, RefusedWithNothingDownloaded) {
  EXPECT_EQ(call("update_install"), std::unexpected(std::string(kNothingDownloaded)));
  // Pins the refusal text that the page shows.
  EXPECT_EQ(kNothingDownloaded, "No update is downloaded yet.");
  EXPECT_FALSE(state().installing);
}

TEST_F(UpdateInstall, RefusedWhileTheEngineIsBusy) {
  make_ready();
  // A recording engine makes engine_busy true, which refuses before the state is touched.
  engine_reports(kRecording);
  const std::string refusal =
      "Orvet is on or Kestrow is recording or saving a service. The update installs once that's "
      "done.";
  EXPECT_EQ(call("update_install"), std::unexpected(refusal));

  // The tray path shows the same refusal as an information dialog with no yes/no choice.
  app->click_menu("update");
  ASSERT_EQ(app->dialogs().size(), 1u);
  const auto dialog = app->dialogs()[0];
  EXPECT_EQ(dialog.kind, shell::MessageDialog::Kind::info);
  EXPECT_EQ(dialog.title, "Update waits");
  EXPECT_EQ(dialog.message, refusal);
  EXPECT_FALSE(dialog.yes_no);

  auto after = state();
  EXPECT_TRUE(after.ready);
  EXPECT_FALSE(after.installing);
  EXPECT_TRUE(script->installed.empty());
}

TEST_F(UpdateInstall, WhileInstallingAnswersTheStatusAndStartsNoSecondThread) {
  make_ready();
  // Set by hand with no thread, so start_update_install takes the status branch.
  upd->lock()->installing = true;
  auto answer = call("update_install");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["installing"], true);
  EXPECT_EQ((*answer)["ready"], true);
  EXPECT_EQ((*answer)["version"], "0.6.41");
  // The status branch neither logs nor builds an updater.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(script->builds, 0);
  upd->lock()->installing = false;  // no thread ends what the test set
}

TEST_F(UpdateInstall, InstallsTheDownloadedPackageAndRestarts) {
  make_ready();
  auto answer = call("update_install");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"available", "0.6.42"}, {"installing", true}}));
  ASSERT_TRUE(testing::wait_until([this] { return restarted(); }))
      << "the installation did not restart the program";

  ASSERT_EQ(script->installed.size(), 1u);
  EXPECT_EQ(script->installed[0].first, "0.6.42");
  // The installer receives the exact bytes that make_ready put in `bytes`.
  EXPECT_EQ(script->installed[0].second, (std::vector<std::uint8_t>{7, 8, 9}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[update] installing 0.6.42",
                                                   "[update] installed, restarting"}));
  EXPECT_TRUE(ctl->lock()->held_for_update);  // the restart ends the program
}

TEST_F(UpdateInstall, TheTrayInstallsWithoutADialog) {
  make_ready();
  app->click_menu("update");
  ASSERT_TRUE(testing::wait_until([this] { return restarted(); }))
      << "the installation did not restart the program";
  EXPECT_TRUE(app->dialogs().empty());
}

TEST_F(UpdateInstall, AFailedInstallationPutsTheStateBack) {
  make_ready();
  upd->lock()->notes = "Fixes";
  tray->set_text("Restart to update to 0.6.42");
  tray->set_enabled(true);
  // The install fails after the engine has been stopped, so fail_install has to release it.
  script->install = std::unexpected("the package's signature does not verify");
  ASSERT_TRUE(call("update_install"));
  ASSERT_TRUE(testing::wait_until([this] { return !state().installing; }))
      << "the installation did not end";

  auto after = state();
  EXPECT_FALSE(after.ready);
  EXPECT_FALSE(after.pending);
  EXPECT_FALSE(after.bytes);
  EXPECT_EQ(after.available, "0.6.42");
  EXPECT_EQ(after.notes, "Fixes");
  EXPECT_EQ(after.error, "Couldn't install the update: the package's signature does not verify");
  EXPECT_EQ(tray->spec().text, "Restart to update");
  EXPECT_FALSE(tray->spec().enabled);
  EXPECT_EQ(log.lines().back(), "[update] install failed: the package's signature does not verify");
  // release_engine_after_update has dropped the hold that the stop set.
  EXPECT_FALSE(ctl->lock()->held_for_update);
  EXPECT_FALSE(restarted());

  // The next check downloads the package again.
  script->check = testing::release_of("0.6.42");
  script->download = std::vector<std::uint8_t>{7, 8, 9};
  // The failure left the state Idle, so begin_check accepts this check.
  ASSERT_TRUE(call("update_check"));
  wait_for_check();
  EXPECT_TRUE(state().ready);
}

TEST_F(UpdateInstall, AnUpdaterThatCannotBeBuiltFailsTheInstallation) {
  make_ready();
  // build_updater fails, and run_update_install treats that like a failed install.
  script->build_failure = "no updater settings";
  ASSERT_TRUE(call("update_install"));
  ASSERT_TRUE(testing::wait_until([this] { return !state().installing; }))
      << "the installation did not end";
  EXPECT_EQ(state().error, "Couldn't install the update: no updater settings");
}

// The engine link around an installation, against the stand-in engine.
class UpdateInstallEngine : public testing::EngineRoom {
 protected:
  // Enables the engine, scripts a failing install and puts the state in Ready by hand, so that a
  // later call can start the installation.
  UpdateInstallEngine() {
    ctl->lock()->enabled = true;
    script->install = std::unexpected("disk full");
    app->updater_factory =
        [script = script]() -> std::expected<std::unique_ptr<shell::Updater>, std::string> {
      return std::make_unique<testing::ScriptedUpdater>(script);
    };
    auto state = upd->lock();
    state->available = "0.6.42";
    state->pending = testing::release_of("0.6.42");
    state->bytes = std::vector<std::uint8_t>{1};
    state->ready = true;
  }

  void tick() { kestrow::engine_tick(*app, *ctl, client); }

  std::shared_ptr<testing::UpdaterScript> script = std::make_shared<testing::UpdaterScript>();
  Shared<Upd> upd = make_shared_guarded<Upd>();
};

TEST_F(UpdateInstallEngine, AFailedInstallationLetsTheEngineStartAgain) {
  // The first tick launches the engine; after it reports paired, the second tick marks it running.
  tick();
  ASSERT_TRUE(engine.wait_for_starts(1));
  engine.reply_json("GET", "/api/status", {{"paired", true}});
  tick();
  ASSERT_TRUE(ctl->lock()->running);

  // The engine has ended before the installer swaps folders, and a tick while the installation
  // runs starts no engine.
  const auto pid = engine.starts().back()["pid"].get<pid_t>();
  // Start as true so that a hook that never runs fails the expectations below.
  bool ran_while_installing = true;
  bool started_while_installing = true;
  script->during_install = [&] {
    // Signal 0 only tests whether the process still exists.
    ran_while_installing = kill(pid, 0) == 0;
    // A tick from inside the install must leave `child` empty while the engine is held for the
    // update.
    tick();
    started_while_installing = ctl->lock()->child != nullptr;
  };
  ASSERT_TRUE(start_update_install(*app, upd, ctl, client));
  ASSERT_TRUE(testing::wait_until([this] { return !upd->lock()->installing; }))
      << "the installation did not end";
  EXPECT_FALSE(ran_while_installing);
  EXPECT_FALSE(started_while_installing);
  // The engine was asked to quit rather than killed.
  EXPECT_EQ(engine.request_lines().back(), "POST /api/quit");
  EXPECT_FALSE(ctl->lock()->running);

  // With the hold released, the next tick launches a second engine.
  tick();
  EXPECT_TRUE(engine.wait_for_starts(2));
}

}  // namespace
}  // namespace veyla::update
