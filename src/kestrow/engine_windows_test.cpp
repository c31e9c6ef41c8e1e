/*
 * Tests the engine windows and the screens list against a fake application that records each
 * window's spec, requests and injected scripts, plus an app log of tasks and built windows. A
 * sandboxed desktop with no companion programs forces the fall-back to the engine pages. The tests
 * cover the window table, bringing forward and reloading, build-failure messages, the opening
 * commands, the navigation guard, new-window routing, `screens_json` and the screens script run
 * after each load of the Nimbrel page.
 */
#include "kestrow/engine_windows.hpp"

#include <gtest/gtest.h>

#include "kestrow/engine_commands.hpp"
#include "kestrow/screens.hpp"
#include "tests/support/desktop_sandbox.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::kestrow {
namespace {

using testing::FakeWindow;

// A fake application on a desktop where no companion program is installed.
class EngineWindows : public ::testing::Test {
 protected:
  // Returns the fake window built under `label`, or a null pointer when none was built.
  std::shared_ptr<FakeWindow> window(const std::string& label) { return app->fake_window(label); }

  testing::DesktopSandbox desktop;
  testing::LogCapture log;
  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  EngineClient engine;
};

TEST_F(EngineWindows, EachPageOpensItsWindowAsTheTableSays) {
  struct Case {
    // The capture-less lambdas below convert to this plain function pointer, so every entry in the
    // table can share one signature.
    shell::Result (*open)(shell::App&, const EngineClient&);
    const char* label;
    const char* url;
    const char* title;
    shell::LogicalSize size;
    shell::LogicalSize min_size;
  };
  // The setup window has no opener of its own, so `open_engine_window` is called with
  // `SETUP_WINDOW`.
  const auto setup = [](shell::App& a, const EngineClient& e) {
    return open_engine_window(a, e, SETUP_WINDOW);
  };
  // The sound opener is a task body that returns nothing, so it is wrapped to report success and
  // its window is checked instead.
  const auto sound = [](shell::App& a, const EngineClient& e) -> shell::Result {
    open_sound_window(a, e);
    return {};
  };
  const Case cases[] = {
      {setup,
       "kestrow",
       "http://127.0.0.1:8796/",
       "Kestrow setup \u00b7 Veyla",
       {1140, 860},
       {760, 520}},
      {open_orvet_window,
       "orvet",
       "http://127.0.0.1:8796/orvet",
       "Orvet \u00b7 Veyla",
       {1280, 860},
       {760, 520}},
      {open_nimbrel_window,
       "nimbrel",
       "http://127.0.0.1:8796/nimbrel",
       "Nimbrel \u00b7 Veyla",
       {1440, 900},
       {760, 520}},
      {sound,
       "orvet-sound",
       "http://127.0.0.1:8796/orvet?view=sound",
       "Orvet sound \u00b7 Veyla",
       {900, 560},
       {420, 400}},
  };
  // All cases share one app, which works because the four labels differ and no window is reused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(c.open(*app, engine));
    auto built = window(c.label);
    ASSERT_TRUE(built);
    const auto& spec = built->spec;
    // `std::get` throws if the content is not a `Url`, so this line also checks that the window
    // shows a URL.
    EXPECT_EQ(std::get<Url>(spec.content).serialize(), c.url);
    EXPECT_EQ(spec.title, c.title);
    EXPECT_EQ(spec.inner_size.width, c.size.width);
    EXPECT_EQ(spec.inner_size.height, c.size.height);
    ASSERT_TRUE(spec.min_inner_size);
    EXPECT_EQ(spec.min_inner_size->width, c.min_size.width);
    EXPECT_EQ(spec.min_inner_size->height, c.min_size.height);
    // Every engine window gets navigation, new-window and page-load handlers. Having no download
    // handler is also part of the table.
    EXPECT_TRUE(spec.on_navigation && spec.on_new_window && spec.on_page_load);
    EXPECT_FALSE(spec.on_download);
    // Among these four windows, only Orvet's has an event handler.
    EXPECT_EQ(built->has_event_handler(), std::string(c.label) == "orvet")
        << "only Orvet's window has the close guard";
  }
}

TEST_F(EngineWindows, AnOpenWindowIsBroughtForwardAndReloadedWhereverItsPageIs) {
  ASSERT_TRUE(open_orvet_window(*app, engine));
  auto orvet = window("orvet");
  // This moves the page within the engine, so the next call can show that a reload keeps the
  // current page instead of resetting it to "/orvet".
  orvet->set_url(Url::parse("http://127.0.0.1:8796/orvet/scenes"));

  ASSERT_TRUE(open_orvet_window(*app, engine));
  EXPECT_EQ(window("orvet"), orvet) << "never a second window of the label";
  // Bringing the window forward records show, unminimize and set_focus in that order, then the
  // reload is run as a script in the page.
  EXPECT_EQ(orvet->requests(), (std::vector<std::string>{"show", "unminimize", "set_focus",
                                                         "eval location.reload()"}));
  EXPECT_EQ(orvet->url()->path(), "/orvet/scenes");
}

TEST_F(EngineWindows, AnOpenSoundWindowIsBroughtForwardWithoutAReload) {
  open_sound_window(*app, engine);
  // The second call only brings the window forward and records no `location.reload()`.
  open_sound_window(*app, engine);
  EXPECT_EQ(window("orvet-sound")->requests(),
            (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}

TEST_F(EngineWindows, AWindowThatCannotBeBuiltSaysWhichAndWhy) {
  // From here on every window build fails with this text.
  app->window_build_failure = "no display";
  EXPECT_EQ(open_nimbrel_window(*app, engine).error(),
            "Couldn't open the nimbrel window: no display");
  // The setup command passes the same labelled error back to its caller.
  EXPECT_EQ(kestrow_open_setup(*app, engine).error(),
            "Couldn't open the kestrow window: no display");

  // Task bodies write the text alone on a line of its own.
  open_sound_window(*app, engine);
  // With no Nimbrel program in the sandbox, the task falls back to the Nimbrel page, and its build
  // failure goes to the log.
  launch_nimbrel_task(*app, engine);
  // Task bodies log the message text alone, one line each, in call order.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Couldn't open the orvet-sound window: no display",
                             "Couldn't open the nimbrel window: no display",
                         }));
}

TEST_F(EngineWindows, OpeningCommandsAnswerNullAndWithoutProgramsOpenTheEnginePages) {
  // A successful opening command answers JSON null.
  EXPECT_EQ(kestrow_open_setup(*app, engine), nlohmann::json(nullptr));
  EXPECT_EQ(kestrow_open_orvet(*app, engine), nlohmann::json(nullptr));
  EXPECT_EQ(kestrow_open_nimbrel(*app, engine), nlohmann::json(nullptr));
  // With no programs installed, the Orvet and Nimbrel commands open the engine pages' windows.
  for (const char* label : {"kestrow", "orvet", "nimbrel"}) EXPECT_TRUE(window(label)) << label;
}

TEST_F(EngineWindows, NavigationStaysOnTheEnginesPagesAndHandsTheRestToTheSystem) {
  const struct {
    const char* url;
    bool allowed;
    bool opened;  // handed to the system
  } cases[] = {
      {"http://127.0.0.1:8796/orvet", true, false},
      {"https://127.0.0.1:8796/x", true, false},  // the scheme is not looked at
      {"http://127.1:8796/", true, false},        // the address the web view goes to
      {"http://0x7f000001:8796/", true, false},
      {"http://localhost:8796/", false, true},
      {"http://127.0.0.1:8795/", false, true},
      {"http://127.0.0.1/", false, true},
      {"https://example.com/page", false, true},
      {"mailto:help@example.com", false, true},
      {"ftp://127.0.0.1/file", false, false},  // no opener for the scheme: nothing at all
      {"javascript:alert(1)", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url);
    // The count is taken before the call, so the difference shows whether this case handed a URL
    // to the system.
    const auto before = app->opened_urls().size();
    EXPECT_EQ(engine_navigation_guard(*app, engine, {*url}), c.allowed);
    EXPECT_EQ(app->opened_urls().size() - before, c.opened ? 1u : 0u);
    // A frame's navigation is judged alike, but never opens anything.
    EXPECT_EQ(engine_navigation_guard(*app, engine, {*url, false}), c.allowed);
    // The count is still measured from `before`, so after both calls it can differ by at most the
    // main-frame call's single URL.
    EXPECT_EQ(app->opened_urls().size() - before, c.opened ? 1u : 0u);
  }
}

// Each case gets a fresh app so that windows, logs and opened URLs from one case never mix with
// the next.
TEST(EngineNewWindow, EachRequestBecomesAWindowAProgramOrABrowserPage) {
  const struct {
    const char* url;
    const char* outcome;  // the window built, "browser", or "nothing"
  } cases[] = {
      {"http://127.0.0.1:8796/orvet?x=1&view=sound", "orvet-sound"},
      {"http://127.0.0.1:8796/orvet?view=sound#mixer", "orvet-sound"},
      {"http://127.0.0.1:8796/orvet", "browser"},
      {"http://127.0.0.1:8796/orvet?view=sounds", "browser"},
      {"http://127.0.0.1:8796/orvet/?view=sound", "browser"},
      {"http://127.0.0.1:8796/Orvet?view=sound", "browser"},
      {"http://127.0.0.1:8796/out/audience?screen=0", "out-audience"},
      {"http://127.0.0.1:8796/out/stage", "out-stage"},
      {"http://127.0.0.1:8796/veyla-media", "media"},
      {"http://127.0.0.1:8796/nimbrel", "nimbrel"},  // not installed: its page
      {"http://127.0.0.1:8796/settings", "browser"},
      {"http://127.0.0.1:9000/orvet?view=sound", "browser"},
      {"http://localhost:8796/orvet?view=sound", "browser"},
      {"https://example.com/orvet?view=sound", "browser"},
      {"file:///etc/passwd", "nothing"},
  };
  // The sandbox has no Nimbrel program, so the "/nimbrel" request builds Nimbrel's page window.
  testing::DesktopSandbox desktop;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto app = testing::make_fake_app();
    engine_new_window(*app, EngineClient(), *Url::parse(c.url));
    // Windows are built in spawned tasks, so the log is read only after those tasks have finished.
    app->wait_for_tasks();
    const std::string outcome = c.outcome;
    std::vector<std::string> built;
    for (const auto& entry : app->log.entries()) {
      // "window " is 7 characters, so `substr(7)` leaves the built window's label.
      if (entry.starts_with("window ")) built.push_back(entry.substr(7));
    }
    if (outcome == "browser") {
      // The system receives the serialised URL, so the expectation is serialised the same way.
      EXPECT_EQ(app->opened_urls(), std::vector<std::string>{Url::parse(c.url)->serialize()});
      EXPECT_TRUE(built.empty());
    } else if (outcome == "nothing") {
      EXPECT_TRUE(app->opened_urls().empty());
      EXPECT_TRUE(built.empty());
    } else {
      EXPECT_EQ(built, std::vector<std::string>{outcome});
      const int task = app->log.position("task");
      // The "task" entry must exist (a position of 0 or more) and come before the window's entry,
      // which shows the window was built inside a task and not by the handler itself.
      EXPECT_TRUE(task >= 0 && task < app->log.position("window " + outcome)) << "built by a task";
      EXPECT_TRUE(app->opened_urls().empty());
    }
  }
}

// Sizes are divided by the scale factor and rounded. DP-1 gives 2560/1.5 = 1706.67 → 1707 and
// 1440/1.5 = 960. Half gives 3/2 = 1.5 → 2 and 5/2 = 2.5 → 3. A scale of 0 gives null sizes, and
// an empty name becomes "Display" followed by the 1-based position, here 2.
TEST(Screens, EachMonitorIsDescribedInLogicalPixels) {
  const std::vector<shell::Monitor> monitors{
      {.name = "DP-1",
       .x = 0,
       .y = 0,
       .width = 2560,
       .height = 1440,
       .scale_factor = 1.5,
       .primary = false},
      {.name = "",
       .x = 2560,
       .y = 0,
       .width = 1920,
       .height = 1080,
       .scale_factor = 1,
       .primary = true},
      {.name = "Broken",
       .x = 0,
       .y = 1440,
       .width = 1000,
       .height = 1001,
       .scale_factor = 0,
       .primary = false},
      {.name = "Half",
       .x = 0,
       .y = 2000,
       .width = 3,
       .height = 5,
       .scale_factor = 2,
       .primary = false},
  };
  EXPECT_EQ(screens_json(monitors).dump(),
            "[{\"height\":960.0,\"name\":\"DP-1\",\"primary\":false,\"width\":1707.0},"
            "{\"height\":1080.0,\"name\":\"Display 2\",\"primary\":true,\"width\":1920.0},"
            "{\"height\":null,\"name\":\"Broken\",\"primary\":false,\"width\":null},"
            "{\"height\":3.0,\"name\":\"Half\",\"primary\":false,\"width\":2.0}]");
}

// A monitor counts as primary when its top-left corner equals that of a monitor flagged primary. B
// shares A's (0, 0) corner and C does not.
TEST(Screens, PrimaryIsTheMonitorAtThePrimarysCorner) {
  const std::vector<shell::Monitor> mirrored{
      {.name = "A", .x = 0, .y = 0, .width = 100, .height = 100, .primary = true},
      {.name = "B", .x = 0, .y = 0, .width = 200, .height = 200, .primary = false},
      {.name = "C", .x = 100, .y = 0, .width = 100, .height = 100, .primary = false},
  };
  const auto screens = screens_json(mirrored);
  EXPECT_EQ(screens[0]["primary"], true);
  EXPECT_EQ(screens[1]["primary"], true) << "same top-left corner";
  EXPECT_EQ(screens[2]["primary"], false);

  auto none_primary = mirrored;
  none_primary[0].primary = false;
  // With no monitor flagged primary, no screen is primary.
  for (const auto& screen : screens_json(none_primary)) EXPECT_EQ(screen["primary"], false);
  // An empty monitor list gives an empty array.
  EXPECT_EQ(screens_json({}).dump(), "[]");
}

TEST_F(EngineWindows, TheNimbrelPageLearnsTheScreensAfterEveryLoad) {
  // A single unnamed monitor becomes "Display 1".
  app->monitor_list = std::vector<shell::Monitor>{
      {.name = "", .width = 1280, .height = 720, .scale_factor = 1, .primary = false}};
  ASSERT_TRUE(open_nimbrel_window(*app, engine));
  ASSERT_TRUE(open_orvet_window(*app, engine));
  auto nimbrel = window("nimbrel");
  auto orvet = window("orvet");
  const auto page = *Url::parse("http://127.0.0.1:8796/nimbrel");
  // Each load of the Nimbrel window injects the script again, so two loads give two scripts.
  nimbrel->spec.on_page_load(*nimbrel, page);
  nimbrel->spec.on_page_load(*nimbrel, page);
  // Orvet's window gets nothing even when handed Nimbrel's URL, so injection depends on the
  // window, not on the loaded URL.
  orvet->spec.on_page_load(*orvet, page);

  const std::string script =
      "window.__screens=[{\"height\":720.0,\"name\":\"Display 1\",\"primary\":false,"
      "\"width\":1280.0}];";
  EXPECT_EQ(nimbrel->scripts(), (std::vector<std::string>{script, script}));
  EXPECT_TRUE(orvet->scripts().empty());

  // When listing monitors fails, the page still gets `window.__screens` set, to an empty array.
  app->monitor_list = std::unexpected("no display");
  nimbrel->spec.on_page_load(*nimbrel, page);
  EXPECT_EQ(nimbrel->scripts().back(), "window.__screens=[];");
}

}  // namespace
}  // namespace veyla::kestrow
