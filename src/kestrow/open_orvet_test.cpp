#include "kestrow/open_orvet.hpp"

#include <gtest/gtest.h>

#include "kestrow/supervisor.hpp"
#include "tests/support/desktop_sandbox.hpp"
#include "tests/support/engine_room.hpp"

namespace veyla::kestrow {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class OpenOrvet : public testing::EngineRoom {
 protected:
  fs::path install_orvet() const {
    return desktop.install_recording_program(desktop.data_home() / "Programs" / "Tolvaren" /
                                             "Veyla Orvet" / "TolvarenOrvet.exe");
  }
  bool eventually(const std::function<bool()>& condition) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  testing::DesktopSandbox desktop;
};

TEST_F(OpenOrvet, WithoutTheProgramEitherTickOpensOrvetsPage) {
  for (const bool launch : {false, true}) {
    open_orvet(app->handle(), client, launch);
    auto orvet = app->fake_window("orvet");
    ASSERT_TRUE(orvet) << "launch " << launch;
    EXPECT_EQ(std::get<Url>(orvet->spec.content).path(), "/orvet");
    (void)orvet->destroy();
  }
}

TEST_F(OpenOrvet, WithTheProgramOnlyTheSecondTickStartsIt) {
  const auto program = install_orvet();
  open_orvet(app->handle(), client, false);
  EXPECT_FALSE(testing::DesktopSandbox::recorded_run(program));
  open_orvet(app->handle(), client, true);
  EXPECT_TRUE(testing::DesktopSandbox::recorded_run(program));
  EXPECT_FALSE(app->window("orvet"));
}

TEST_F(OpenOrvet, TheSupervisorOpensThePageOnTheFirstTickOfOrvetStarting) {
  engine.start();
  ctl->lock()->enabled = true;
  engine.reply_json("GET", "/api/status", {{"orvet", {{"state", "starting"}, {"app", false}}}});
  engine_tick(*app, *ctl, client);
  EXPECT_TRUE(eventually([&] { return app->window("orvet") != nullptr; }));
}

}  // namespace
}  // namespace veyla::kestrow
