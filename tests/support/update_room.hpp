#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrow/ctl.hpp"
#include "kestrow/engine_client.hpp"
#include "main/dispatcher.hpp"
#include "main/menu_actions.hpp"
#include "shell/menu_model.hpp"
#include "shell/updater.hpp"
#include "tests/support/fake_engine.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/wait_until.hpp"
#include "update/upd.hpp"

namespace veyla::testing {

// What the updaters of one test answer, and what was asked of them. Every updater the
// application builds shares it.
struct UpdaterScript {
  std::mutex mutex;
  std::optional<std::string> build_failure;
  std::expected<std::optional<shell::UpdateRelease>, std::string> check{std::nullopt};
  std::expected<std::vector<std::uint8_t>, std::string> download{std::vector<std::uint8_t>{}};
  std::expected<void, std::string> install;
  std::function<void()> during_install;  // runs inside install(), before it answers
  int builds = 0;
  int checks = 0;
  std::vector<std::string> downloaded;                                       // versions
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> installed;  // version, package
};

class ScriptedUpdater : public shell::Updater {
 public:
  explicit ScriptedUpdater(std::shared_ptr<UpdaterScript> script) : script_(std::move(script)) {}

  std::expected<std::optional<shell::UpdateRelease>, std::string> check() override {
    std::lock_guard lock(script_->mutex);
    ++script_->checks;
    return script_->check;
  }
  std::expected<std::vector<std::uint8_t>, std::string> download(
      const shell::UpdateRelease& release) override {
    std::lock_guard lock(script_->mutex);
    script_->downloaded.push_back(release.version);
    return script_->download;
  }
  std::expected<void, std::string> install(const shell::UpdateRelease& release,
                                           std::span<const std::uint8_t> package) override {
    std::function<void()> during;
    {
      std::lock_guard lock(script_->mutex);
      script_->installed.emplace_back(release.version,
                                      std::vector<std::uint8_t>(package.begin(), package.end()));
      during = script_->during_install;
    }
    if (during) during();
    std::lock_guard lock(script_->mutex);
    return script_->install;
  }

 private:
  std::shared_ptr<UpdaterScript> script_;
};

inline shell::UpdateRelease release_of(std::string version,
                                       std::optional<std::string> notes = std::nullopt) {
  return {.version = std::move(version),
          .notes = std::move(notes),
          .package_url = "https://downloads.example/veyla.tar.gz",
          .signature = "c2lnbmF0dXJl"};
}

// A fake application wired for updates: `Upd` and `Ctl` managed, the tray item `update` stored,
// commands and menu clicks handled by the program's handlers, updaters that follow `script`, an
// engine link to a port nothing listens on, and the log captured.
class UpdateRoom : public ::testing::Test {
 protected:
  UpdateRoom() {
    shell::AppBuilder builder;
    builder.manage(ctl).manage(upd);
    builder.on_command = [engine = engine](shell::App& called, shell::CommandCall call) {
      return program::dispatch_command(called, std::move(call), engine);
    };
    builder.on_menu = [engine = engine](shell::App& called, const std::string& id) {
      program::handle_menu_event(called, id, engine);
    };
    app = make_fake_app(std::move(builder));
    app->updater_factory =
        [script = script]() -> std::expected<std::unique_ptr<shell::Updater>, std::string> {
      std::lock_guard lock(script->mutex);
      ++script->builds;
      if (script->build_failure) return std::unexpected(*script->build_failure);
      return std::make_unique<ScriptedUpdater>(script);
    };
    tray = std::dynamic_pointer_cast<shell::ModelMenuItem>(
        *app->create_menu_item({.id = "update", .text = "Restart to update", .enabled = false}));
    upd->lock()->tray_item = tray;
  }

  ~UpdateRoom() override {
    // The one-off threads are nobody's to join: wait for them to leave the state alone.
    EXPECT_TRUE(wait_until([this] { return !upd->lock()->checking; }))
        << "a check was still running at the end";
    EXPECT_TRUE(wait_until([this] { return !installing_still(); }))
        << "an installation was still running at the end";
    app->wait_for_tasks();
  }

  // An installation that has neither failed nor asked for the restart.
  bool installing_still() {
    return upd->lock()->installing && app->log.position("exit 2147483647") < 0;
  }

  // Waits for the check that runs to end.
  void wait_for_check() {
    ASSERT_TRUE(wait_until([this] { return !upd->lock()->checking; })) << "the check did not end";
  }

  // Upd as it is after a download of `version`.
  void make_ready(const std::string& version = "0.6.42") {
    auto state = upd->lock();
    state->available = version;
    state->pending = release_of(version);
    state->bytes = std::vector<std::uint8_t>{7, 8, 9};
    state->ready = true;
  }

  void engine_reports(nlohmann::json status) {
    auto state = ctl->lock();
    state->running = true;
    state->status = std::move(status);
  }

  shell::Responder::Answer call(const std::string& name) {
    return app->call_command(name, nlohmann::json::object(), page_caller("main", kSite + "/app/x"))
        .get();
  }

  update::Upd state() { return *upd->lock(); }

  LogCapture log;
  std::shared_ptr<UpdaterScript> script = std::make_shared<UpdaterScript>();
  kestrow::EngineClient engine{free_loopback_port()};
  Shared<kestrow::Ctl> ctl = make_shared_guarded<kestrow::Ctl>();
  Shared<update::Upd> upd = make_shared_guarded<update::Upd>();
  std::unique_ptr<FakeApp> app;
  std::shared_ptr<shell::ModelMenuItem> tray;
};

}  // namespace veyla::testing
