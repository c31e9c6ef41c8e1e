/*
 * Tests the screen number parsing, the monitor choice, the spec and the request order of the
 * output windows built on a test app with two monitors, the failure logging and the navigation
 * guard. The right monitor has scale 1.5, so its physical x of 1920 is 1280 logical pixels, which
 * tells the spec's position apart from the position used when moving. LogCapture collects the
 * logged lines checked by the failure test.
 */
#include "kestrow/output_windows.hpp"

#include <gtest/gtest.h>

#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::kestrow {
namespace {

// Left at the origin with scale 1; right at x 1920 with scale 1.5.
const std::vector<shell::Monitor> kTwoMonitors{
    {.name = "left",
     .x = 0,
     .y = 0,
     .width = 1920,
     .height = 1080,
     .scale_factor = 1,
     .primary = true},
    {.name = "right", .x = 1920, .y = 0, .width = 2880, .height = 1620, .scale_factor = 1.5},
};

Url url(const char* text) { return *Url::parse(text); }

TEST(ScreenNumber, TheFirstScreenPairInDecimalCounts) {
  const struct {
    const char* query;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"screen=1", 1},
      {"screen=%2B1", 1},           // "+1", form-encoded
      {"screen=+1", std::nullopt},  // a form-decoded space
      {"screen=5", 5},
      {"screen=18446744073709551615", 18446744073709551615u},
      {"screen=18446744073709551616", std::nullopt},
      {"screen=abc", std::nullopt},
      {"screen=-1", std::nullopt},
      {"screen=", std::nullopt},
      {"screen=1.0", std::nullopt},
      {"screen=0&screen=1", 0},
      {"screen=x&screen=1", std::nullopt},  // later pairs are not looked at
      {"other=1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(
        screen_number(url((std::string("http://127.0.0.1:8796/out/stage?") + c.query).c_str())),
        c.number);
  }
  EXPECT_EQ(screen_number(url("http://127.0.0.1:8796/out/stage")), std::nullopt);
}

TEST(ChosenMonitor, TheNumberedOneOrElseTheLast) {
  EXPECT_EQ(chosen_monitor(kTwoMonitors, 0)->name, "left");
  EXPECT_EQ(chosen_monitor(kTwoMonitors, 1)->name, "right");
  EXPECT_EQ(chosen_monitor(kTwoMonitors, 5)->name, "right");
  // With no number, the last monitor is chosen.
  EXPECT_EQ(chosen_monitor(kTwoMonitors, std::nullopt)->name, "right");
  // An empty list gives no monitor, whatever the number.
  EXPECT_FALSE(chosen_monitor({}, 0));
}

class OutputWindows : public ::testing::Test {
 protected:
  // Every test starts with the two monitors; one test replaces them with an error.
  OutputWindows() { app->monitor_list = kTwoMonitors; }

  testing::LogCapture log;
  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  EngineClient engine;
};

TEST_F(OutputWindows, TheStageGoesFullScreenOnTheNamedMonitorWithoutFrame) {
  open_projector_window(*app, engine, url("http://127.0.0.1:8796/out/stage?screen=1&theme=dark"));
  auto stage = app->fake_window("out-stage");
  ASSERT_TRUE(stage);
  const auto& spec = stage->spec;
  // Both the screen and theme pairs are dropped, and app=1 takes their place.
  EXPECT_EQ(std::get<Url>(spec.content).serialize(), "http://127.0.0.1:8796/out/stage?app=1");
  EXPECT_EQ(spec.title, "Stage screen \u00b7 Veyla");
  EXPECT_EQ(spec.inner_size.width, 960);
  EXPECT_EQ(spec.inner_size.height, 540);
  EXPECT_FALSE(spec.decorations);
  EXPECT_FALSE(spec.min_inner_size);
  ASSERT_TRUE(spec.position);
  // 1920 / 1.5 = 1280.
  EXPECT_EQ(spec.position->x, 1280) << "logical pixels: 1920 at scale 1.5";
  EXPECT_EQ(spec.position->y, 0);
  // The spec leaves full screen off; the only request after the build is full screen.
  EXPECT_FALSE(spec.fullscreen) << "set after the build";
  EXPECT_EQ(stage->requests(), std::vector<std::string>{"fullscreen"});
  EXPECT_TRUE(spec.on_navigation);
  // Only the navigation handler is set on the spec.
  EXPECT_FALSE(spec.on_new_window || spec.on_page_load || spec.on_download);
}

TEST_F(OutputWindows, EveryOtherPathMakesTheProjector) {
  open_projector_window(*app, engine, url("http://127.0.0.1:8796/out/audience?screen=0"));
  auto projector = app->fake_window("out-audience");
  ASSERT_TRUE(projector);
  EXPECT_EQ(projector->spec.title, "Projector \u00b7 Veyla");
  EXPECT_EQ(std::get<Url>(projector->spec.content).serialize(),
            "http://127.0.0.1:8796/out/audience?app=1");
  EXPECT_EQ(projector->spec.position->x, 0);
}

TEST_F(OutputWindows, AnOpenOutputMovesToTheNewlyChosenMonitor) {
  open_projector_window(*app, engine, url("http://127.0.0.1:8796/out/stage?screen=0"));
  auto stage = app->fake_window("out-stage");
  open_projector_window(*app, engine, url("http://127.0.0.1:8796/out/stage?screen=1"));
  EXPECT_EQ(app->fake_window("out-stage"), stage);
  // After the build's full screen, the move leaves full screen, positions in physical pixels
  // (1920, not 1280), re-enters full screen and shows the window.
  EXPECT_EQ(stage->requests(), (std::vector<std::string>{"fullscreen", "leave_fullscreen",
                                                         "position 1920,0", "fullscreen", "show"}))
      << "moved in physical pixels";
}

TEST_F(OutputWindows, WithoutMonitorsTheWindowStillGoesFullScreen) {
  // A failed monitor query leaves the spec without a position, and a later move skips the position
  // request.
  app->monitor_list = std::unexpected("no display");
  open_projector_window(*app, engine, url("http://127.0.0.1:8796/out/stage?screen=1"));
  auto stage = app->fake_window("out-stage");
  ASSERT_TRUE(stage);
  EXPECT_FALSE(stage->spec.position);
  EXPECT_EQ(stage->requests(), std::vector<std::string>{"fullscreen"});

  open_projector_window(*app, engine, url("http://127.0.0.1:8796/out/stage"));
  EXPECT_EQ(stage->requests(),
            (std::vector<std::string>{"fullscreen", "leave_fullscreen", "fullscreen", "show"}));
}

TEST_F(OutputWindows, AFailedBuildIsWrittenToStandardError) {
  app->window_build_failure = "no display";
  open_projector_window(*app, engine, url("http://127.0.0.1:8796/out/audience"));
  // The captured line holds only the message, naming the window's label and the build error.
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"Couldn't open the out-audience window: no display"});
}

TEST(ProjectorNavigation, OnlyTheEnginesPagesLoadAndNothingGoesElsewhere) {
  const EngineClient engine;
  // Any path on the engine's origin is allowed, not only the output pages.
  EXPECT_TRUE(projector_navigation_guard(engine, url("http://127.0.0.1:8796/out/stage?app=1")));
  EXPECT_TRUE(projector_navigation_guard(engine, url("http://127.0.0.1:8796/other")));
  for (const std::string& refused :
       std::vector<std::string>{testing::kSite + "/app", "http://127.0.0.1:8797/out/stage",
                                "http://localhost:8796/", "about:blank"}) {
    EXPECT_FALSE(projector_navigation_guard(engine, url(refused.c_str()))) << refused;
  }
}

}  // namespace
}  // namespace veyla::kestrow
