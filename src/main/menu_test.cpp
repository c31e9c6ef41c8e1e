/*
 * Tests the application menu that build_app_menu builds and the dispatch in handle_menu_event,
 * both against a fake app. describe flattens each submenu into strings so a whole submenu compares
 * at once. The menu tests pin titles, order, ids and accelerators, and check that building stops
 * at the first failing item. Action tests route clicks through an AppBuilder's on_menu hook into
 * handle_menu_event, then read back the requests the fake main window recorded or the URLs given
 * to the system opener. The engine actions run on a sandboxed desktop.
 */
#include <gtest/gtest.h>

#include "common/script_quote.hpp"
#include "kestrow/ctl.hpp"
#include "main/app_menu.hpp"
#include "main/menu_actions.hpp"
#include "shell/menu_model.hpp"
#include "site/site_urls.hpp"
#include "tests/support/desktop_sandbox.hpp"
#include "tests/support/fake_engine.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"
#include "tests/support/wait_until.hpp"

namespace veyla::program {
namespace {

using testing::kSite;

// "id|label|accelerator" for an item, "---" for a separator, "about|label|app name" for the About
// item.
std::vector<std::string> describe(const shell::ModelSubmenu& submenu) {
  // Along the way it asserts that every item is enabled.
  auto lines = testing::menu_lines(submenu.entries, [](const shell::MenuItemSpec& spec) {
    EXPECT_TRUE(spec.enabled) << spec.id;
    return spec.id + "|" + spec.text + "|" + spec.accelerator.value_or("");
  });
  // A malformed submenu is reported under its label. The empty result it returns then fails the
  // comparison as well.
  if (!lines) {
    ADD_FAILURE() << submenu.label << ": " << lines.error();
    return {};
  }
  return *lines;
}

TEST(AppMenu, Content) {
  auto app = testing::make_fake_app();
  auto menu = build_app_menu(*app);
  ASSERT_TRUE(menu);
  // The cast works because the fake app builds model menus, which can be inspected.
  auto bar = std::dynamic_pointer_cast<shell::ModelMenu>(*menu);
  ASSERT_TRUE(bar);
  // There must be exactly five top-level entries, each one a submenu.
  ASSERT_EQ(bar->entries.size(), 5u);
  std::map<std::string, std::vector<std::string>> submenus;
  std::vector<std::string> order;
  for (const auto& entry : bar->entries) {
    auto submenu = std::dynamic_pointer_cast<shell::ModelSubmenu>(entry);
    ASSERT_TRUE(submenu);
    order.push_back(submenu->label);
    submenus[submenu->label] = describe(*submenu);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"File", "View", "Go", "Kestrow", "Help"}));
  EXPECT_EQ(submenus["File"],
            (std::vector<std::string>{
                "settings|Settings\u2026|Ctrl+,", "check_updates|Check for Updates\u2026|", "---",
                "about|About Veyla|Veyla", "---", "close_window|Close Window|Ctrl+W",
                "quit|Quit Veyla|Ctrl+Q"}));
  EXPECT_EQ(submenus["View"],
            (std::vector<std::string>{"reload|Reload|CmdOrCtrl+R", "back|Back|CmdOrCtrl+[",
                                      "home|Dashboard home|CmdOrCtrl+Shift+H", "---",
                                      "browser|Open This Page in Browser|",
                                      "pages|Show or Hide Pages\u2026|"}));
  // The empty "go:" path is the Overview item. "go:uploads" also appears in the Kestrow submenu
  // with the same id.
  EXPECT_EQ(submenus["Go"],
            (std::vector<std::string>{
                "go:|Overview|CmdOrCtrl+1", "go:calendar|Calendar|CmdOrCtrl+2",
                "go:results|Results|CmdOrCtrl+3", "---", "go:videos|Video library|",
                "go:footage|Send footage|CmdOrCtrl+Shift+F", "go:uploads|Uploads|CmdOrCtrl+Shift+U",
                "---", "go:livestreams|Livestreams|", "go:accounts|Connected accounts|",
                "go:profile|Your profile and notifications|"}));
  EXPECT_EQ(
      submenus["Kestrow"],
      (std::vector<std::string>{
          "go:kestrow|Kestrow page|", "kes_setup|Kestrow Setup\u2026|", "orvet|Open Orvet|", "---",
          "go:settings/app#dev-in|Audio and Video Settings\u2026|", "go:uploads|Uploads|"}));
  EXPECT_EQ(submenus["Help"], (std::vector<std::string>{"help_mail|Email Tolvaren for Help|",
                                                        "help_download|Download Page|"}));
}

// failing_menu_item makes building that one item fail. The error names it, and "go:results" is
// never logged, so no item after the failure is attempted.
TEST(AppMenu, StopsAtTheFirstFailure) {
  auto app = testing::make_fake_app();
  app->failing_menu_item = "go:calendar";
  auto menu = build_app_menu(*app);
  ASSERT_FALSE(menu);
  EXPECT_EQ(menu.error(), "menu item go:calendar failed");
  EXPECT_EQ(app->log.position("menu_item go:results"), -1);
}

// The menus reach no engine in these tests.
const kestrow::EngineClient kNowhere(testing::free_loopback_port());

class MenuActions : public ::testing::Test {
 protected:
  // Called again by the loop below. The main window starts hidden, so page items have to show it
  // before they load.
  void SetUp() override {
    shell::AppBuilder builder;
    builder.plugin(shell::DeepLinkPlugin{});
    builder.on_menu = [](shell::App& clicked, const std::string& id) {
      handle_menu_event(clicked, id, kNowhere);
    };
    app = testing::make_fake_app(std::move(builder));
    (void)app->build_window(
        {.label = "main", .content = shell::LocalPage{"index.html"}, .visible = false});
  }
  std::vector<std::string> requests() { return app->fake_window("main")->requests(); }
  std::unique_ptr<testing::FakeApp> app;
};

TEST_F(MenuActions, PageItemsBringTheMainWindowForwardFirst) {
  struct Case {
    std::string id;
    std::string page;
  } cases[] = {
      {"go:", ""},
      {"go:uploads", "uploads"},
      {"go:settings/app#dev-in", "settings/app#dev-in"},
      {"settings", "settings/app"},
  };
  for (const auto& c : cases) {
    // Dropping the old app before SetUp gives each case a fresh window with an empty request list.
    app = nullptr;
    SetUp();
    app->click_menu(c.id);
    // "settings" loads "settings/app", the same script a "go:" id for that path would run.
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"unminimize", "show", "set_focus",
                                        "eval " + site::bundle_page_script(kSite, c.page)}))
        << c.id;
  }
}

TEST_F(MenuActions, ViewItemsActWithoutBringingTheWindowForward) {
  // These items evaluate in the hidden window directly, with no unminimize, show or focus
  // requests. "home" goes to the site base plus "/app".
  app->click_menu("back");
  app->click_menu("reload");
  app->click_menu("home");
  app->click_menu("close_window");
  EXPECT_EQ(requests(), (std::vector<std::string>{
                            "eval history.back()", "eval location.reload()",
                            "eval location.href=" + quote_for_script(kSite + "/app"), "close"}));
}

TEST_F(MenuActions, PagesRunsThePageHook) {
  app->click_menu("pages");
  EXPECT_EQ(requests().back(), "eval " + std::string(PAGES_SCRIPT));
}

TEST_F(MenuActions, BrowserOpensOnlySitePages) {
  // Of the three clicks, only the site page goes out, with its path and query intact.
  app->click_menu("browser");  // the start page
  app->fake_window("main")->set_url(*Url::parse("https://elsewhere.example/"));
  app->click_menu("browser");
  app->fake_window("main")->set_url(*Url::parse(kSite + "/app/x?y=1"));
  app->click_menu("browser");
  EXPECT_EQ(app->opened_urls(), std::vector<std::string>{kSite + "/app/x?y=1"});
}

TEST_F(MenuActions, HelpLinksGoToTheSystem) {
  app->click_menu("help_mail");
  app->click_menu("help_download");
  auto opened = app->opened_urls();
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened[0].starts_with("mailto:"));
  EXPECT_TRUE(opened[0].ends_with("?subject=Tolvaren%20Veyla%20help"));
  EXPECT_TRUE(opened[1].starts_with("https://"));
}

TEST_F(MenuActions, StatusItemsAndUnknownIdsDoNothing) {
  // The status ids have no action, and "GO:uploads" shows that the "go:" prefix is case-sensitive.
  for (auto id : {"kes_state", "power_state", "nonsense", "GO:uploads"}) app->click_menu(id);
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(app->opened_urls().empty());
}

TEST_F(MenuActions, WithoutAMainWindowNothingHappens) {
  // The bare app has no window, so each action must return without opening anything.
  auto bare = testing::make_fake_app();
  for (auto id : {"back", "home", "pages", "go:uploads", "show", "browser", "close_window"}) {
    handle_menu_event(*bare, id, kNowhere);
  }
  EXPECT_TRUE(bare->opened_urls().empty());
}

TEST_F(MenuActions, QuitGoesThroughTheQuitGuard) {
  shell::AppBuilder builder;
  // Managing a Ctl lets the quit action find the state it needs to run the quit guard.
  auto ctl = make_shared_guarded<kestrow::Ctl>();
  builder.manage(ctl);
  builder.on_menu = [](shell::App& clicked, const std::string& id) {
    handle_menu_event(clicked, id, kNowhere);
  };
  auto quitting = testing::make_fake_app(std::move(builder));
  quitting->click_menu("quit");
  // Nothing in progress: no question; the engine is stopped on the quit's own thread, neither on
  // the event loop nor behind the pool's tasks, then the exit.
  ASSERT_TRUE(testing::wait_until([&] { return quitting->log.position("exit 0") >= 0; }))
      << "the program did not exit";
  EXPECT_TRUE(quitting->dialogs().empty());
  EXPECT_EQ(quitting->log.position("task"), -1);
}

// On a desktop where no companion program is installed, the menu and tray actions open the
// engine's setup and Orvet windows, and a window that can't be built is said on a line alone.
TEST(EngineMenuActions, SetupAndOrvetOpenTheirWindowsOrSayWhyNot) {
  // A default engine client in a sandboxed desktop. Successful opens log nothing.
  testing::DesktopSandbox desktop;
  testing::LogCapture log;
  const kestrow::EngineClient engine;
  auto app = testing::make_fake_app();
  handle_menu_event(*app, "kes_setup", engine);
  handle_menu_event(*app, "orvet", engine);
  EXPECT_TRUE(app->fake_window("kestrow"));
  EXPECT_TRUE(app->fake_window("orvet"));
  EXPECT_TRUE(log.lines().empty());

  auto failing = testing::make_fake_app();
  // Every window build on this app fails with this text, and each action logs one line naming its
  // window.
  failing->window_build_failure = "no display";
  handle_menu_event(*failing, "kes_setup", engine);
  handle_menu_event(*failing, "orvet", engine);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "Couldn't open the kestrow window: no display",
                             "Couldn't open the orvet window: no display",
                         }));
}

}  // namespace
}  // namespace veyla::program
