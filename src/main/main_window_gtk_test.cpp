// The main window's guard in a real GTK window with a WebKit web view. The pages come from a local
// HTTP server on 127.0.0.1, a host the pages have let in as site pages let in frame hosts; the
// same server under the name "localhost" is a host no rule allows.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "main/frame_allow.hpp"
#include "main/main_window.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/testing/link_catcher.hpp"
#include "shell/gtk/testing/pages.hpp"

namespace veyla::program {
namespace {

using shell::gtk::testing::HttpServer;
using shell::gtk::testing::LinkCatcher;
using shell::gtk::testing::PageLoads;
using shell::gtk::testing::run_app;
using shell::gtk::testing::test_context;
using shell::gtk::testing::wait_until;

class MainWindowGtk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site_frame_allow("127.0.0.1", frames)); }

  std::string refused_origin() const { return "http://localhost:" + std::to_string(server.port()); }

  // The main window on `path`, guarded as the program guards it.
  std::shared_ptr<shell::Window> open_main(shell::App& app, const std::string& path) {
    auto built = app.build_window(
        {.label = "main",
         .content = *Url::parse(server.origin() + path),
         .visible = false,
         .on_navigation =
             [&](const shell::Navigation& navigation) {
               return main_navigation_guard(app, navigation, frames, reload_pending);
             },
         .on_new_window = [&app](const Url& url) { main_new_window(app, url); },
         .on_page_load = loads.handler()});
    return built ? *built : nullptr;
  }

  LinkCatcher browser;
  HttpServer server;
  PageLoads loads;
  Guarded<FrameHosts> frames;
  std::atomic<bool> reload_pending{false};
};

TEST_F(MainWindowGtk, ARefusedFrameIsBlockedQuietlyAndARefusedLinkGoesToTheBrowser) {
  const std::string away = refused_origin() + "/away";
  server.page("/start.html", "<iframe src='" + refused_origin() +
                                 "/framed.html'></iframe><a id='away' href='" + away +
                                 "'>away</a>");
  server.page("/framed.html", "<p>a frame</p>");
  run_app({}, test_context(), [&](shell::App& app) {
    auto main = open_main(app, "/start.html");
    ASSERT_TRUE(main);
    ASSERT_TRUE(loads.wait_for("/start.html"));
    EXPECT_FALSE(reload_pending);

    // The link is the first and only one the browser gets: the frame never went there.
    ASSERT_TRUE(main->eval("document.getElementById('away').click()"));
    EXPECT_TRUE(browser.opened_exactly({away}));
    // The guard hands the link on before it marks the page.
    EXPECT_TRUE(wait_until([&] { return reload_pending.load(); }));
    EXPECT_TRUE(server.requests_for("/framed.html").empty());
    EXPECT_TRUE(server.requests_for("/away").empty());
    EXPECT_EQ(main->url()->serialize(), server.origin() + "/start.html");
  });
}

TEST_F(MainWindowGtk, LinksWithAStrayPercentSignLoadOrGoToTheBrowserAsWritten) {
  const std::string away = refused_origin() + "/away?q=100%";
  const std::string away_link = "<a id='away' href='" + away + "'>away</a>";
  const std::string sale = server.origin() + "/app/50%off?q=100%";
  server.page("/start.html", "<a id='sale' href='/app/50%off?q=100%'>sale</a>");
  server.page("/app/50%off", away_link);
  run_app({}, test_context(), [&](shell::App& app) {
    auto main = open_main(app, "/start.html");
    ASSERT_TRUE(main);
    ASSERT_TRUE(loads.wait_for("/start.html"));

    ASSERT_TRUE(main->eval("document.getElementById('sale').click()"));
    ASSERT_TRUE(loads.wait_for(sale));
    EXPECT_EQ(main->url()->serialize(), sale);

    ASSERT_TRUE(main->eval("document.getElementById('away').click()"));
    EXPECT_TRUE(browser.opened_exactly({away}));
    // The guard hands the link on before it marks the page.
    EXPECT_TRUE(wait_until([&] { return reload_pending.load(); }));
    EXPECT_EQ(main->url()->serialize(), sale);
  });
}

}  // namespace
}  // namespace veyla::program
