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
#include "shell/gtk/glib/signal.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/testing/link_catcher.hpp"
#include "shell/gtk/testing/pages.hpp"
#include "shell/gtk/testing/widgets.hpp"
#include "shell/gtk/web_window.hpp"

namespace veyla::program {
namespace {

using shell::gtk::GtkWebWindow;
using shell::gtk::testing::HttpRequest;
using shell::gtk::testing::HttpResponse;
using shell::gtk::testing::HttpServer;
using shell::gtk::testing::LinkCatcher;
using shell::gtk::testing::on_gtk_thread;
using shell::gtk::testing::PageLoads;
using shell::gtk::testing::run_app;
using shell::gtk::testing::test_context;
using shell::gtk::testing::wait_until;

class MainWindowGtk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_frame_allow("127.0.0.1", frames));
    // Answered once the browser has more than the query's number of addresses: a request that is
    // in flight while the page's refused navigation is answered.
    server.route("/held", [this](const HttpRequest& request) {
      const auto handed_on = std::stoul(request.query);
      wait_until([&] { return browser.opened().size() > handed_on; });
      return std::optional<HttpResponse>({.content_type = "text/plain", .body = "done"});
    });
  }

  std::string refused_origin() const { return "http://localhost:" + std::to_string(server.port()); }

  // A script that starts a held request (see SetUp) and reports how it ended, as `tag`.
  std::string held_request(const std::string& tag, std::size_t handed_on) const {
    return "<script>" + server.report_function() + "fetch('/held?" + std::to_string(handed_on) +
           "').then(r => r.text(), e => String(e)).then(ended => report({tag: '" + tag +
           "', ended}));</script>";
  }
  // How the page's held request tagged `tag` ended: "done", or why it failed.
  std::string held_request_ended(const std::string& tag) const {
    const auto report = server.wait_for_tag(tag);
    return report ? report->value("ended", "?") : "no report";
  }

  // The main window on `path`, guarded as the program guards it.
  std::shared_ptr<shell::Window> open_main(shell::App& app, const std::string& path,
                                           bool visible = false) {
    auto built = app.build_window(
        {.label = "main",
         .content = *Url::parse(server.origin() + path),
         .visible = visible,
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
// `target` by itself, or when the test clicks the element "go". `refused_to`: the target when
// refused, instead of an address of another origin (none is allowed). `keeps_requests`: the
// page tells of it before it starts, and a refusal stops none of its requests.
struct Departure {
  std::string name;
  std::function<std::string(const std::string& target)> page;
  bool clicked = false;
  std::string refused_to = {};
  bool keeps_requests = true;
  std::string query = {};  // what the page adds to the target
};

std::string link_to(const std::string& target, const std::string& attributes = {}) {
  return "<a id='go' href='" + target + "'" + attributes + ">go</a>";
}

std::string form_to(const std::string& target, const std::string& method) {
  return "<form id='form' method='" + method + "' action='" + target +
         "'><input name='q' value='1'></form>"
         "<script>setTimeout(() => document.getElementById('form').submit(), 300)</script>";
}

const std::string kMailAddress = "mailto:someone@example.com";

const Departure kDepartures[] = {
    {"at-once",
     [](const std::string& target) { return "<script>location.href = '" + target + "'</script>"; }},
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
    {"form-post", [](const std::string& target) { return form_to(target, "post"); }},
    {.name = "form-get",
     .page = [](const std::string& target) { return form_to(target, "get"); },
     .query = "?q=1"},
    {"meta",
     [](const std::string& target) {
       return "<meta http-equiv='refresh' content='0;url=" + target + "'>";
     }},
    {"click", [](const std::string& target) { return link_to(target); }, true},
    {"top-link", [](const std::string& target) { return link_to(target, " target='_top'"); }, true},
    {.name = "mail-link",
     .page = [](const std::string& target) { return link_to(target); },
     .clicked = true,
     .refused_to = kMailAddress},
    // A script's mailto: tells of nothing: it starts, blocked, to find out whose it is.
    {.name = "mail-script",
     .page =
         [](const std::string& target) {
           return "<script>setTimeout(() => location.href = '" + target + "', 300)</script>";
         },
     .refused_to = kMailAddress,
     .keeps_requests = false},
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
        if (allowed && !departure.refused_to.empty()) continue;
        const std::string kind = departure.name + (allowed ? "-allowed" : "-refused");
        const std::string start = "/" + kind + ".html";
        const std::string address = allowed ? server.origin() + "/arrived-" + kind
                                    : departure.refused_to.empty()
                                        ? refused_origin() + "/away-" + kind
                                        : departure.refused_to;
        const std::string target = address + departure.query;
        // A refused one is answered while the page waits for a request.
        server.page(
            start, (allowed ? "" : held_request(kind, handed_on.size())) + departure.page(address));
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
        if (departure.keeps_requests) EXPECT_EQ(held_request_ended(kind), "done") << kind;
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

// The web view of a window of the real backend. GTK thread.
WebKitWebView* web_view_of(shell::Window& window) {
  auto* shown = GTK_WIDGET(dynamic_cast<GtkWebWindow&>(window).gtk_window());
  return WEBKIT_WEB_VIEW(shell::gtk::testing::find_child(shown, WEBKIT_TYPE_WEB_VIEW));
}

// Counts the script dialogs the window's page asks for, confirming none.
void count_dialogs(shell::App& app, shell::Window& window, std::atomic<int>& dialogs) {
  on_gtk_thread(app, [&] {
    shell::gtk::connect_signal<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
        web_view_of(window), "script-dialog", [&dialogs](WebKitWebView*, WebKitScriptDialog*) {
          ++dialogs;
          return TRUE;
        });
  });
}

// Clicks at (x, y) of the window's page once it is on the screen, as the user does.
bool click_page(shell::App& app, shell::Window& window, int x, int y) {
  const auto view = [&] { return GTK_WIDGET(web_view_of(window)); };
  if (!wait_until(
          [&] { return on_gtk_thread(app, [&] { return gtk_widget_get_mapped(view()); }); })) {
    return false;
  }
  on_gtk_thread(app, [&] { shell::gtk::testing::click(view(), x, y); });
  return true;
}

// A page that asks before it is left, once the user has clicked in it: a click on a link the
// guard refuses asks nothing, and the page's request in flight completes.
TEST_F(MainWindowGtk, AClickOnARefusedLinkNeitherAsksBeforeLeavingNorStopsThePagesRequests) {
  const struct {
    std::string name;
    std::string target;
  } cases[] = {{"away", refused_origin() + "/away"}, {"mail", kMailAddress}};
  std::vector<std::string> handed_on;
  std::atomic<int> dialogs{0};
  run_app({}, test_context(), [&](shell::App& app) {
    std::shared_ptr<shell::Window> main;
    for (const auto& c : cases) {
      const std::string start = "/guarded-" + c.name + ".html";
      server.page(start, held_request(c.name, handed_on.size()) +
                             "<script>onbeforeunload = event => { "
                             "event.preventDefault(); event.returnValue = 'stay'; }</script>" +
                             link_to(c.target, " style='display:block; height:100vh'"));
      if (!main) {
        main = open_main(app, start, true);
        ASSERT_TRUE(main);
        count_dialogs(app, *main, dialogs);
      } else {
        // The page before asks no longer: the test leaves it.
        ASSERT_TRUE(main->eval("onbeforeunload = null"));
        ASSERT_TRUE(main->navigate(*Url::parse(server.origin() + start)));
      }
      ASSERT_TRUE(loads.wait_for(start)) << c.name;
      ASSERT_TRUE(click_page(app, *main, 40, 40)) << c.name;
      handed_on.push_back(c.target);
      EXPECT_TRUE(browser.opened_exactly(handed_on)) << c.name;
      EXPECT_EQ(held_request_ended(c.name), "done") << c.name;
      EXPECT_EQ(main->url()->serialize(), server.origin() + start) << c.name;
    }
  });
  EXPECT_EQ(dialogs, 0);
}

// A frame refused A, another frame a site address that the server sent on to B: the top page's
// own redirect to A gives the browser A, and B never.
TEST_F(MainWindowGtk, TheBrowserGetsTheAddressTheTopPagesRedirectWasRefusedFor) {
  const std::string a = refused_origin() + "/a";
  const std::string b = refused_origin() + "/b";
  const std::string c = refused_origin() + "/c";
  server.redirect("/to-a", a);
  server.redirect("/to-b", b);
  server.redirect("/to-c", c);
  server.page("/start.html", "<iframe src='" + a + "'></iframe>");
  run_app({}, test_context(), [&](shell::App& app) {
    auto main = open_main(app, "/start.html");
    ASSERT_TRUE(main);
    ASSERT_TRUE(loads.wait_for("/start.html"));
    ASSERT_TRUE(asked_about(a));
    ASSERT_TRUE(
        main->eval("const moved = document.createElement('iframe'); moved.src = '/to-b';"
                   "document.body.append(moved)"));
    ASSERT_TRUE(asked_about(b));
    EXPECT_FALSE(reload_pending);

    ASSERT_TRUE(main->eval("location.href = '/to-a'"));
    EXPECT_TRUE(browser.opened_exactly({a}));
    EXPECT_TRUE(wait_until([&] { return reload_pending.load(); }));
    // An address that no frame asked for goes the same way.
    ASSERT_TRUE(main->eval("location.href = '/to-c'"));
    EXPECT_TRUE(browser.opened_exactly({a, c}));
    EXPECT_EQ(main->url()->serialize(), server.origin() + "/start.html");
  });
  for (const char* path : {"/a", "/b", "/c"}) EXPECT_TRUE(server.requests_for(path).empty());
}

// A frame may lead the top page away: one of the page's origin at once, one of an allowed frame
// host after the user's click in it (WebKit wants the click; the page is not told of those). A
// blob: of the frame's origin would pass for the web app at the top: refused, it opens nothing.
// A refused address goes to the browser. The page stays in every case.
TEST_F(MainWindowGtk, AFrameLeadingTheTopPageToABlobOrARefusedAddressLeavesThePageWhereItIs) {
  HttpServer frame_host;  // another origin on the allowed host 127.0.0.1
  const std::string blob = "URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' }))";
  const std::string own_away = refused_origin() + "/away-own";
  const std::string host_away = refused_origin() + "/away-host";
  const struct {
    std::string name;
    HttpServer& frame_server;
    bool clicked;
    std::string to;      // a script's value
    std::string opened;  // what the browser gets, if anything
  } cases[] = {
      {"own-blob", server, false, blob, ""},
      {"own-away", server, false, "'" + own_away + "'", own_away},
      {"host-blob", frame_host, true, blob, ""},
      {"host-away", frame_host, true, "'" + host_away + "'", host_away},
  };
  const std::string filling = " style='position:fixed; left:0; top:0; width:100vw; height:100vh'";
  std::vector<std::string> handed_on;
  run_app({}, test_context(), [&](shell::App& app) {
    std::shared_ptr<shell::Window> main;
    for (const auto& c : cases) {
      const std::string frame = "/leading-" + c.name + ".html";
      c.frame_server.page(frame,
                          "<script>function toTop() { top.location = " + c.to + "; }</script>" +
                              (c.clicked ? "<button onclick='toTop()'" + filling + ">go</button>"
                                         : "<script>setTimeout(toTop, 300)</script>"));
      const std::string start = "/framing-" + c.name + ".html";
      server.page(start,
                  "<iframe src='" + c.frame_server.origin() + frame + "'" + filling + "></iframe>");
      reload_pending = false;
      if (!main) {
        main = open_main(app, start, true);
        ASSERT_TRUE(main);
      } else {
        ASSERT_TRUE(main->navigate(*Url::parse(server.origin() + start)));
      }
      ASSERT_TRUE(loads.wait_for(start)) << c.name;
      if (c.clicked) ASSERT_TRUE(click_page(app, *main, 40, 40)) << c.name;
      EXPECT_TRUE(wait_until([&] { return reload_pending.load(); })) << c.name;
      if (!c.opened.empty()) handed_on.push_back(c.opened);
      EXPECT_TRUE(browser.opened_exactly(handed_on)) << c.name;
      EXPECT_EQ(main->url()->serialize(), server.origin() + start) << c.name;
    }
  });
  for (const char* path : {"/away-own", "/away-host"}) {
    EXPECT_TRUE(server.requests_for(path).empty()) << path;
  }
}

}  // namespace
}  // namespace veyla::program
