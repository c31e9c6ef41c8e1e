/*
 * Tests open_orvet on its own and through the supervisor. Without an installed program, either
 * call opens a window labelled "orvet" on the path /orvet. With a program installed, only a call
 * with launch set runs it. install_orvet puts a recording program under the sandbox's data home,
 * so recorded_run can tell whether it was started.
 */
#include "kestrow/open_orvet.hpp"

#include <gtest/gtest.h>

#include "kestrow/supervisor.hpp"
#include "tests/support/desktop_sandbox.hpp"
#include "tests/support/engine_room.hpp"
#include "tests/support/wait_until.hpp"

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

  testing::DesktopSandbox desktop;
};

TEST_F(OpenOrvet, WithoutTheProgramEitherTickOpensOrvetsPage) {
  // Each pass destroys the window it checked, so the next pass must open it again.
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
  // Starting the installed program opens no page window alongside it.
  EXPECT_FALSE(app->window("orvet"));
}

TEST_F(OpenOrvet, TheSupervisorOpensThePageOnTheFirstTickOfOrvetStarting) {
  engine.start();
  ctl->lock()->enabled = true;
  engine.reply_json("GET", "/api/status", {{"orvet", {{"state", "starting"}, {"app", false}}}});
  engine_tick(*app, *ctl, client);
  // The page opens away from the test's thread, so the check polls instead of asserting at once.
  EXPECT_TRUE(testing::wait_until([&] { return app->window("orvet") != nullptr; }))
      << "the first tick did not open Orvet's page";
}

}  // namespace
}  // namespace veyla::kestrow
