/*
 * Drives setup_app through app_main with a fake backend whose prepare hook points the data
 * directory at a fresh temporary one and then runs a test's own changes. The fake app logs each
 * call it gets, so tests check the order of steps and that nothing is made after a failure. State
 * is read back from the app's state store under its lock. The engine link goes to a free loopback
 * port, so the supervisor's first tick finds no engine.
 */
#include "main/setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "main/app_main.hpp"
#include "shell/menu_model.hpp"
#include "tests/support/fake_engine.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::program {
namespace {

using testing::FakeApp;

using testing::kSite;

// Shared values whose engine link points at a port that nothing listens on.
SharedState shared_state_without_engine() {
  auto shared = make_shared_state();
  // A port taken from the free list at call time, with no listener, so engine requests fail
  // instead of reaching a real engine.
  shared.engine = kestrow::EngineClient(testing::free_loopback_port());
  return shared;
}

class Setup : public ::testing::Test {
 protected:
  // Returns app_main's exit code: 0 when setup succeeded, nonzero otherwise, with the error left
  // in backend.setup_error.
  int start(std::vector<std::string> arguments = {"veyla"},
            std::function<void(FakeApp&)> prepare = {}) {
    backend.prepare = [this, prepare](FakeApp& app) {
      app.data_dir = data.path();
      if (prepare) prepare(app);
    };
    return app_main(backend, arguments, shared_state_without_engine());
  }
  FakeApp& app() { return *backend.app; }
  // Copies the control state and releases the lock on return, so checks don't hold it.
  kestrow::Ctl ctl() {
    auto state = app().state().get<Guarded<kestrow::Ctl>>()->lock();
    return *state;
  }
  power::Power power() { return *app().state().get<Guarded<power::Power>>()->lock(); }

  testing::TempDir data;
  testing::FakeBackend backend;
};

// An empty data directory afterwards shows that setup only reads its settings files; the power
// mode falls back to "always".
TEST_F(Setup, FirstRunStartsWithDefaultsAndWritesNothing) {
  ASSERT_EQ(start(), 0);
  EXPECT_FALSE(ctl().enabled);
  EXPECT_FALSE(ctl().autostart);
  EXPECT_EQ(power().mode, "always");
  EXPECT_TRUE(std::filesystem::is_empty(data.path()));
}

TEST_F(Setup, ReadsTheEngineSettingsFile) {
  struct Case {
    std::string text;
    bool enabled;
    // The table fixes what is read: a two-element array, or an object with both keys even when it
    // also has others; a lone enabled, number values and an empty file all leave both false.
    bool autostart;
  } cases[] = {
      {R"({"enabled": true, "autostart": true})", true, true},
      {R"({"enabled": true})", false, false},
      {"[true, false]", true, false},
      {R"({"autostart": false, "enabled": true, "note": "x"})", true, false},
      {R"({"enabled": 1, "autostart": 0})", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    // A fresh backend per case keeps one case's state out of the next; each write replaces
    // kestrow.json.
    testing::FakeBackend fresh;
    fresh.prepare = [&](FakeApp& app) { app.data_dir = data.path(); };
    data.write("kestrow.json", c.text);
    ASSERT_EQ(app_main(fresh, {"veyla"}, shared_state_without_engine()), 0);
    auto state = fresh.app->state().get<Guarded<kestrow::Ctl>>()->lock();
    EXPECT_EQ(state->enabled, c.enabled) << c.text;
    EXPECT_EQ(state->autostart, c.autostart) << c.text;
  }
}

TEST_F(Setup, StartsTheEngineSupervisor) {
  // The array form sets enabled, so the supervisor has an engine to look for.
  data.write("kestrow.json", "[true, false]");
  ASSERT_EQ(start(), 0);
  // Its first tick ran: this test's program has no engine beside it.
  EXPECT_EQ(ctl().error, "The Kestrow engine isn't in this app build.");
  // The item text changed from "Kestrow: off", so the supervisor found the item stored in the
  // shared state.
  EXPECT_EQ(app().menu_item("kes_state")->spec().text, "Kestrow: not running");
}

TEST_F(Setup, ReadsThePowerModeButTheTrayStartsAsMaySleep) {
  data.write("power.json", R"({"mode": "off"})");
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(power().mode, "off");
  // The mode "off" is read while the tray item keeps its starting text.
  EXPECT_EQ(app().menu_item("power_state")->spec().text, "This computer may sleep");
}

TEST_F(Setup, BuildsTheTrayMenuAndKeepsTheStatusItems) {
  ASSERT_EQ(start(), 0);
  auto tray = app().tray();
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->id, "tray");
  EXPECT_EQ(tray->tooltip, "Veyla");
  EXPECT_FALSE(tray->menu_on_left_click);
  EXPECT_EQ(tray->icon.rgba, app().context().default_window_icon->rgba);

  auto menu = std::dynamic_pointer_cast<shell::ModelMenu>(tray->menu);
  ASSERT_TRUE(menu);
  auto shown = testing::menu_lines(menu->entries, [](const shell::MenuItemSpec& spec) {
    EXPECT_FALSE(spec.accelerator) << spec.id;
    return spec.id + "|" + spec.text + (spec.enabled ? "" : "|disabled");
  });
  ASSERT_TRUE(shown) << shown.error();
  // Separators show as "---"; disabled items get a trailing "|disabled".
  EXPECT_EQ(*shown,
            (std::vector<std::string>{"show|Open Veyla", "---", "kes_state|Kestrow: off|disabled",
                                      "kes_setup|Open Kestrow setup", "orvet|Open Orvet",
                                      "power_state|This computer may sleep|disabled", "---",
                                      "update|Restart to update|disabled", "quit|Quit Veyla"}));

  EXPECT_EQ(ctl().item, app().menu_item("kes_state"));
  EXPECT_EQ(power().tray_item, app().menu_item("power_state"));
  EXPECT_EQ(app().state().get<Guarded<update::Upd>>()->lock()->tray_item,
            app().menu_item("update"));
}

TEST_F(Setup, WorksInOrder) {
  ASSERT_EQ(start(), 0);
  const auto& log = app().log;
  // Each milestone must appear later in the log than the one before; "submenu File" comes from the
  // app menu, built after the tray.
  std::vector<std::string> milestones = {"listen_deep_links",
                                         "register_scheme tolvarenveyla",
                                         "menu_item kes_state",
                                         "menu_item update",
                                         "menu_item power_state",
                                         "menu_item quit",
                                         "menu",
                                         "tray tray",
                                         "submenu File",
                                         "window main",
                                         "current_links",
                                         "keep_awake Veyla"};
  int previous = -1;
  for (const auto& milestone : milestones) {
    int position = log.position(milestone);
    EXPECT_GT(position, previous) << milestone;
    previous = position;
  }
}

TEST_F(Setup, BuildsTheMainWindow) {
  ASSERT_EQ(start(), 0);
  auto main = app().fake_window("main");
  ASSERT_TRUE(main);
  const auto& spec = main->spec;
  EXPECT_EQ(std::get<shell::LocalPage>(spec.content).path, "index.html");
  EXPECT_EQ(spec.title, "Veyla");
  EXPECT_EQ(spec.inner_size.width, 1280);
  EXPECT_EQ(spec.inner_size.height, 840);
  ASSERT_TRUE(spec.min_inner_size);
  EXPECT_EQ(spec.min_inner_size->width, 900);
  EXPECT_EQ(spec.min_inner_size->height, 600);
  EXPECT_TRUE(spec.visible);
  // The version comes from the test program context, the site origin from kSite.
  EXPECT_EQ(spec.init_script,
            "window.__TW_DESKTOP__={version:\"0.6.41\",platform:\"linux\",veyla:\"" + kSite +
                "\",kestrow:true,nimbrel:true};");
  auto menu = std::dynamic_pointer_cast<shell::ModelMenu>(spec.menu);
  ASSERT_TRUE(menu);
  // The app menu has five entries.
  EXPECT_EQ(menu->entries.size(), 5u);
  EXPECT_TRUE(spec.on_navigation);
  EXPECT_TRUE(spec.on_new_window);
  EXPECT_TRUE(main->has_event_handler());
}

TEST_F(Setup, BackgroundStartKeepsTheMainWindowHidden) {
  ASSERT_EQ(start({"veyla", "--background"}), 0);
  EXPECT_FALSE(app().fake_window("main")->spec.visible);
  EXPECT_TRUE(app().tray());
}

TEST_F(Setup, OpensTheStartLinksInTheMainWindow) {
  ASSERT_EQ(start({"veyla"},
                  [](FakeApp& app) {
                    app.links.links_at_start = std::optional<std::vector<Url>>{
                        {*Url::parse("tolvarenveyla://open?path=/app/x/posts")}};
                  }),
            0);
  EXPECT_EQ(app().fake_window("main")->requests().back(), "navigate " + kSite + "/app/x/posts");
}

// A failing scheme registration and failing start links both leave setup returning 0 with its main
// window built.
TEST_F(Setup, SurvivesFailuresItMayIgnore) {
  ASSERT_EQ(start({"veyla"},
                  [](FakeApp& app) {
                    app.links.failing_schemes = {"tolvarenveyla"};
                    app.links.links_at_start = std::unexpected("no links today");
                  }),
            0);
  EXPECT_TRUE(app().fake_window("main"));
}

TEST_F(Setup, StopsOnAFailedTrayItem) {
  EXPECT_NE(start({"veyla"}, [](FakeApp& app) { app.failing_menu_item = "orvet"; }), 0);
  EXPECT_EQ(backend.setup_error, "menu item orvet failed");
  // The tray menu fails before create_tray, so neither tray nor window is made.
  EXPECT_FALSE(app().tray());
  EXPECT_FALSE(app().fake_window("main"));
}

TEST_F(Setup, MakesNoTrayItemAfterTheFirstThatFails) {
  EXPECT_NE(start({"veyla"}, [](FakeApp& app) { app.failing_menu_item = "update"; }), 0);
  EXPECT_EQ(backend.setup_error, "menu item update failed");
  const auto entries = app().log.entries();
  const auto failed = std::ranges::find(entries, "menu_item update");
  ASSERT_NE(failed, entries.end());
  // The items made before the failure are made once; after it, the log holds no menu item or
  // separator.
  EXPECT_EQ(std::ranges::count(entries, "menu_item kes_state"), 1);
  for (auto later = std::next(failed); later != entries.end(); ++later) {
    EXPECT_FALSE(later->starts_with("menu_item") || *later == "separator") << *later;
  }
  EXPECT_FALSE(app().tray());
}

TEST_F(Setup, StopsWithoutTheAppIcon) {
  auto context = testing::program_context();
  context.default_window_icon.reset();
  shell::AppBuilder builder;
  builder.plugin(shell::DeepLinkPlugin{});
  FakeApp bare(std::move(builder), std::move(context));
  // Calls setup_app directly on a bare app whose context has no default icon.
  auto result = setup_app(bare, make_shared_state(), false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "app icon");
}

TEST_F(Setup, TrayLeftClickReleasedShowsTheMainWindow) {
  ASSERT_EQ(start({"veyla", "--background"}), 0);
  using Event = shell::TrayEvent;
  // A right click, a pressed left button, a double click and a hover must all leave the hidden
  // main window alone; only a released left click shows it.
  for (auto event : {Event{Event::Kind::click, Event::Button::right, Event::ButtonState::up},
                     Event{Event::Kind::click, Event::Button::left, Event::ButtonState::down},
                     Event{Event::Kind::double_click, Event::Button::left, Event::ButtonState::up},
                     Event{Event::Kind::enter, Event::Button::left, Event::ButtonState::up}}) {
    app().click_tray(event);
  }
  EXPECT_TRUE(app().fake_window("main")->requests().empty());
  app().click_tray({Event::Kind::click, Event::Button::left, Event::ButtonState::up});
  EXPECT_TRUE(app().fake_window("main")->visible());
}

}  // namespace
}  // namespace veyla::program
