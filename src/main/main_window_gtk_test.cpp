// The main window's guard in a real GTK window with a WebKit web view. The pages come from a local
// HTTP server on 127.0.0.1, a host the pages have let in as site pages let in frame hosts; the
// same server under the name "localhost" is a host no rule allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
               note_asked(navigation.url);
               return main_navigation_guard(app, navigation, frames, reload_pending);
             },
         .on_new_window = [&app](const Url& url) { main_new_window(app, url); },
         .on_page_load = loads.handler()});
    return built ? *built : nullptr;
  }

  // Whether the guard has been asked about the URL.
  bool asked_about(const std::string& url) const {
    return wait_until([&] {
      std::lock_guard lock(asked_mutex_);
      return std::ranges::find(asked_, url) != asked_.end();
    });
  }

  LinkCatcher browser;
  HttpServer server;
  PageLoads loads;
  Guarded<FrameHosts> frames;
  std::atomic<bool> reload_pending{false};

 private:
  void note_asked(const Url& url) {
    std::lock_guard lock(asked_mutex_);
    asked_.push_back(url.serialize());
  }

  mutable std::mutex asked_mutex_;
  std::vector<std::string> asked_;
};

// The ways a site page leaves for another address: `page` is the page's HTML, which leaves for
// `target` by itself, or when the test clicks the element "go".
struct Departure {
  std::string name;
  std::function<std::string(const std::string& target)> page;
  bool clicked = false;
};

const Departure kDepartures[] = {
    {"timer",
     [](const std::string& target) {
       return "<script>setTimeout(() => location.href = '" + target + "', 300)</script>";
     }},
    {"fetch",
     [](const std::string& target) {
       return "<script>(async () => { await fetch('/data.json'); location.href = '" + target +
              "'; })()</script>";
     }},
    {"replace",
     [](const std::string& target) {
       return "<script>setTimeout(() => location.replace('" + target + "'), 300)</script>";
     }},
    {"form",
     [](const std::string& target) {
       return "<form id='form' method='post' action='" + target +
              "'><input name='q' value='1'></form>"
              "<script>setTimeout(() => document.getElementById('form').submit(), 300)</script>";
     }},
    {"meta",
     [](const std::string& target) {
       return "<meta http-equiv='refresh' content='0;url=" + target + "'>";
     }},
    {"click", [](const std::string& target) { return "<a id='go' href='" + target + "'>go</a>"; },
     true},
};

TEST_F(MainWindowGtk, TheTopPageLoadsAllowedAddressesAndSendsRefusedOnesToTheBrowser) {
  server.page("/data.json", "{}");
  server.page("/blank.html", "<p>blank</p>");
  std::vector<std::string> handed_on;
  run_app({}, test_context(), [&](shell::App& app) {
    auto main = open_main(app, "/blank.html");
    ASSERT_TRUE(main);
    ASSERT_TRUE(loads.wait_for("/blank.html"));
    for (const auto& departure : kDepartures) {
      for (const bool allowed : {true, false}) {
        const std::string kind = departure.name + (allowed ? "-allowed" : "-refused");
        const std::string start = "/" + kind + ".html";
        const std::string target =
            allowed ? server.origin() + "/arrived-" + kind : refused_origin() + "/away-" + kind;
        server.page(start, departure.page(target));
        server.page("/arrived-" + kind, "<p>arrived</p>");
        reload_pending = false;

        ASSERT_TRUE(main->navigate(*Url::parse(server.origin() + start)));
        ASSERT_TRUE(loads.wait_for(start)) << kind;
        if (departure.clicked) {
          ASSERT_TRUE(main->eval("document.getElementById('go').click()"));
        }
        if (allowed) {
          EXPECT_TRUE(loads.wait_for(target)) << kind;
          EXPECT_EQ(main->url()->serialize(), target) << kind;
          EXPECT_FALSE(reload_pending) << kind;
          continue;
        }
        handed_on.push_back(target);
        EXPECT_TRUE(wait_until([&] {
          const auto opened = browser.opened();
          return std::ranges::find(opened, target) != opened.end();
        })) << kind;
        // The guard hands the address on before it marks the page.
        EXPECT_TRUE(wait_until([&] { return reload_pending.load(); })) << kind;
        EXPECT_TRUE(server.requests_for("/away-" + kind).empty()) << kind;
        EXPECT_EQ(main->url()->serialize(), server.origin() + start) << kind;
      }
    }
    EXPECT_TRUE(browser.opened_exactly(handed_on)) << "each once, and nothing else";
  });
}

TEST_F(MainWindowGtk, RefusedFramesAreBlockedQuietlyHoweverTheyStart) {
  const std::string refused = refused_origin();
  server.page("/inner.html", "<p>inner</p>");
  server.page("/leaving-inner.html", "<script>setTimeout(() => location.href = '" + refused +
                                         "/framed-self', 300)</script>");
  server.page("/outer.html", "<iframe src='" + refused + "/framed-nested'></iframe>");
  const struct {
    std::string name;
    std::string page;
  } cases[] = {
      {"src", "<iframe src='" + refused + "/framed-src'></iframe>"},
      {"parent",
       "<iframe id='inner' src='/inner.html'></iframe><script>setTimeout(() => "
       "document.getElementById('inner').src = '" +
           refused + "/framed-parent', 300)</script>"},
      {"self", "<iframe src='/leaving-inner.html'></iframe>"},
      {"nested", "<iframe src='/outer.html'></iframe>"},
  };
  const std::string away = refused + "/away";
  server.page("/last.html", "<a id='away' href='" + away + "'>away</a>");
  run_app({}, test_context(), [&](shell::App& app) {
    std::shared_ptr<shell::Window> main;
    for (const auto& c : cases) {
      const std::string start = "/frames-" + c.name + ".html";
      server.page(start, c.page);
      if (!main) {
        main = open_main(app, start);
        ASSERT_TRUE(main);
      } else {
        ASSERT_TRUE(main->navigate(*Url::parse(server.origin() + start)));
      }
      ASSERT_TRUE(loads.wait_for(start)) << c.name;
      EXPECT_TRUE(asked_about(refused + "/framed-" + c.name)) << c.name;
      EXPECT_EQ(main->url()->serialize(), server.origin() + start) << c.name;
    }
    // A link of the top page is the first and only address the browser gets.
    ASSERT_TRUE(main->navigate(*Url::parse(server.origin() + "/last.html")));
    ASSERT_TRUE(loads.wait_for("/last.html"));
    EXPECT_FALSE(reload_pending);
    ASSERT_TRUE(main->eval("document.getElementById('away').click()"));
    EXPECT_TRUE(browser.opened_exactly({away}));
  });
  for (const auto& c : cases) {
    EXPECT_TRUE(server.requests_for("/framed-" + c.name).empty()) << c.name;
  }
}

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
