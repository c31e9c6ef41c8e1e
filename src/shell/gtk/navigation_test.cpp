#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/testing/pages.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::HttpServer;
using testing::PageLoads;
using testing::run_app;
using testing::test_context;
using testing::wait_until;

// What the navigation and new-window handlers were asked about, and on which thread; paths that
// start with `refused` are refused. A URL is looked for by its path, or by the whole of it.
class Guards {
 public:
  explicit Guards(std::string refused = {}) : refused_(std::move(refused)) {}

  std::function<bool(const Navigation&)> navigation() {
    return [this](const Navigation& navigation) {
      note(navigations_, navigation);
      return refused_.empty() || !navigation.url.path().starts_with(refused_);
    };
  }
  // Whether the navigation to the URL has come back as the top page's, waiting for it or not.
  bool asked_as_top_page(const std::string& url, bool wait = true) const {
    const auto asked = [&] {
      std::lock_guard lock(mutex_);
      return std::ranges::any_of(navigations_, [&](const Navigation& navigation) {
        return navigation.main_frame && matches(navigation, url);
      });
    };
    return wait ? wait_until(asked) : asked();
  }
  std::function<void(const Url&)> new_window() {
    return [this](const Url& url) { note(new_windows_, {url}); };
  }
  // The first navigation to the URL, once it has come.
  std::optional<Navigation> navigation_to(const std::string& url) const {
    return wait_for(navigations_, url);
  }
  bool navigated(const std::string& url) const { return navigation_to(url).has_value(); }
  bool opened(const std::string& url) const { return wait_for(new_windows_, url).has_value(); }
  bool all_on_gtk_thread() const {
    std::lock_guard lock(mutex_);
    return all_on_gtk_thread_;
  }

 private:
  void note(std::vector<Navigation>& into, const Navigation& navigation) {
    std::lock_guard lock(mutex_);
    into.push_back(navigation);
    all_on_gtk_thread_ = all_on_gtk_thread_ && std::this_thread::get_id() == gtk_thread_;
  }
  std::optional<Navigation> wait_for(const std::vector<Navigation>& asked,
                                     const std::string& url) const {
    std::optional<Navigation> found;
    wait_until([&] {
      std::lock_guard lock(mutex_);
      auto match = std::ranges::find_if(
          asked, [&](const Navigation& navigation) { return matches(navigation, url); });
      if (match != asked.end()) found = *match;
      return found.has_value();
    });
    return found;
  }

  static bool matches(const Navigation& navigation, const std::string& url) {
    return navigation.url.path() == url || navigation.url.serialize() == url;
  }

  const std::string refused_;
  const std::thread::id gtk_thread_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::vector<Navigation> navigations_;
  std::vector<Navigation> new_windows_;
  bool all_on_gtk_thread_ = true;
};

// A hidden window on the server's /start.html whose navigations and new windows meet `guards`.
WindowSpec guarded_start_window(const HttpServer& server, Guards& guards, PageLoads& loads) {
  return {.label = "main",
          .content = *Url::parse(server.origin() + "/start.html"),
          .visible = false,
          .on_navigation = guards.navigation(),
          .on_new_window = guards.new_window(),
          .on_page_load = loads.handler()};
}

TEST(Navigation, EveryNavigationAndNewWindowMeetsItsHandler) {
  HttpServer server;
  server.page("/start.html",
              "<a id='next' href='/next.html'>next</a>"
              "<a id='blank' href='/blank.html' target='_blank'>blank</a>"
              "<a id='refused' href='/refused.html'>refused</a>"
              "<iframe src='/framed.html'></iframe>");
  for (const char* path :
       {"/next.html", "/blank.html", "/popup.html", "/refused.html", "/framed.html"}) {
    server.page(path, "<p>a page</p>");
  }
  Guards guards("/refused.html");
  PageLoads loads;
  run_app({}, test_context(), [&](App& app) {
    auto built = app.build_window(guarded_start_window(server, guards, loads));
    ASSERT_TRUE(built);
    auto window = *built;
    ASSERT_TRUE(loads.wait_for("/start.html"));
    EXPECT_TRUE(guards.navigated("/start.html"));
    EXPECT_TRUE(guards.navigated("/framed.html")) << "frames are guarded too";

    // Both ways of asking for a window are refused and handed to the handler.
    ASSERT_TRUE(window->eval("document.getElementById('blank').click()"));
    EXPECT_TRUE(guards.opened("/blank.html"));
    ASSERT_TRUE(window->eval("window.open('/popup.html')"));
    EXPECT_TRUE(guards.opened("/popup.html"));
    // Without a click: from a timer, and after an await, as pages do.
    ASSERT_TRUE(window->eval("setTimeout(() => window.open('/timer.html'), 1100)"));
    EXPECT_TRUE(guards.opened("/timer.html"));
    ASSERT_TRUE(window->eval(
        "(async () => { await fetch('/next.html'); await new Promise(r => setTimeout(r, 1100)); "
        "window.open('/awaited.html'); })()"));
    EXPECT_TRUE(guards.opened("/awaited.html"));

    ASSERT_TRUE(window->eval("document.getElementById('refused').click()"));
    EXPECT_TRUE(guards.navigated("/refused.html"));
    ASSERT_TRUE(window->eval("document.getElementById('next').click()"));
    ASSERT_TRUE(loads.wait_for("/next.html"));
    EXPECT_TRUE(guards.navigated("/next.html"));
    EXPECT_EQ(window->url()->path(), "/next.html");

    // Refused ones never reached the network, and no window of ours was made.
    EXPECT_TRUE(server.requests_for("/refused.html").empty());
    EXPECT_TRUE(server.requests_for("/blank.html").empty());
    EXPECT_TRUE(server.requests_for("/popup.html").empty());
    EXPECT_EQ(app.window("main"), window);
  });
  EXPECT_TRUE(guards.all_on_gtk_thread());
}

TEST(Navigation, OnlyTheTopPagesRefusedNavigationsComeBackAsTheTopPages) {
  HttpServer server;
  server.page("/start.html",
              "<iframe src='/refused-frame.html'></iframe>"
              "<iframe src='/moving-frame'></iframe>"
              "<a id='link' href='/refused-link.html'>link</a>"
              "<a id='moving' href='/moving-page'>moving</a>"
              "<form id='form' action='/refused-form.html'><input name='q'></form>"
              "<script>setTimeout(() => { const added = document.createElement('iframe');"
              "added.src = '/refused-added-frame.html'; document.body.append(added); });</script>");
  server.redirect("/moving-frame", "/refused-moved-frame.html");
  server.redirect("/moving-page", "/refused-moved-page.html");
  Guards guards("/refused");
  PageLoads loads;
  const char* frames[] = {"/refused-frame.html", "/refused-moved-frame.html",
                          "/refused-added-frame.html"};
  // `told`: the page tells of it before it starts, and it is asked about as the top page's at
  // once; a redirect is a frame's until the top page's load fails.
  const struct {
    std::string url;
    std::string script;
    bool told;
  } top_page[] = {
      {"/refused-link.html", "document.getElementById('link').click()", true},
      {"/refused-moved-page.html", "document.getElementById('moving').click()", false},
      {"/refused-form.html", "document.getElementById('form').submit()", true},
  };
  // Without a user gesture, to an address with characters that mean something in a content rule.
  const std::string leaving = "/refused-(1)+[x]*$|.html";
  server.page("/leaving.html", "<script>setTimeout(() => location.href = '" + leaving +
                                   "?q=a.b^c#top', 300)</script>");
  run_app({}, test_context(), [&](App& app) {
    auto built = app.build_window(guarded_start_window(server, guards, loads));
    ASSERT_TRUE(built);
    auto window = *built;
    ASSERT_TRUE(loads.wait_for("/start.html"));
    for (const char* frame : frames) ASSERT_TRUE(guards.navigated(frame)) << frame;

    for (const auto& [url, script, told] : top_page) {
      ASSERT_TRUE(window->eval(script)) << url;
      EXPECT_TRUE(guards.asked_as_top_page(url)) << url;
      EXPECT_EQ(guards.navigation_to(url)->main_frame, told) << url;
    }
    // The frames' were over before the page left for the first of those.
    for (const char* frame : frames) EXPECT_FALSE(guards.asked_as_top_page(frame, false)) << frame;
    EXPECT_EQ(window->url()->path(), "/start.html");

    ASSERT_TRUE(window->navigate(*Url::parse(server.origin() + "/leaving.html")));
    EXPECT_TRUE(guards.asked_as_top_page(leaving));
    EXPECT_EQ(window->url()->path(), "/leaving.html");
  });
  for (const char* frame : frames) EXPECT_TRUE(server.requests_for(frame).empty()) << frame;
  for (const auto& page : top_page) EXPECT_TRUE(server.requests_for(page.url).empty()) << page.url;
  EXPECT_TRUE(server.requests_for(leaving).empty());
}

// Browsers follow a link with a "%" that starts no escape as it is written, and so must the guard.
TEST(Navigation, LinksWithAStrayPercentSignMeetTheirHandlers) {
  HttpServer server;
  const std::string away = "http://localhost:" + std::to_string(server.port()) + "/away?q=100%";
  const std::string away_link = "<a id='away' href='" + away + "'>away</a>";
  server.page("/start.html", "<a id='same' href='/app/50%off?q=100%#5%'>same</a>" + away_link);
  server.page("/app/50%off", away_link);
  const std::string same = server.origin() + "/app/50%off?q=100%#5%";
  Guards guards("/away");
  PageLoads loads;
  run_app({}, test_context(), [&](App& app) {
    auto built = app.build_window(guarded_start_window(server, guards, loads));
    ASSERT_TRUE(built);
    auto window = *built;
    ASSERT_TRUE(loads.wait_for("/start.html"));

    ASSERT_TRUE(window->eval("document.getElementById('same').click()"));
    ASSERT_TRUE(loads.wait_for(same));
    EXPECT_TRUE(guards.navigated(same));
    EXPECT_EQ(window->url()->serialize(), same);

    ASSERT_TRUE(window->eval("document.getElementById('away').click()"));
    EXPECT_TRUE(guards.navigated(away));
    EXPECT_TRUE(server.requests_for("/away").empty());

    ASSERT_TRUE(window->eval("window.open('/popup?q=100%')"));
    EXPECT_TRUE(guards.opened(server.origin() + "/popup?q=100%"));
  });
}

}  // namespace
}  // namespace veyla::shell::gtk
