#include <gtest/gtest.h>

#include <mutex>
#include <thread>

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

// The paths the navigation and new-window handlers were asked about, and on which thread.
class Guards {
 public:
  explicit Guards(std::string refused) : refused_(std::move(refused)) {}

  std::function<bool(const Url&)> navigation() {
    return [this](const Url& url) {
      note(navigations_, url);
      return url.path() != refused_;
    };
  }
  std::function<void(const Url&)> new_window() {
    return [this](const Url& url) { note(new_windows_, url); };
  }
  bool navigated(const std::string& path) const { return wait_for(navigations_, path); }
  bool opened(const std::string& path) const { return wait_for(new_windows_, path); }
  bool all_on_gtk_thread() const {
    std::lock_guard lock(mutex_);
    return all_on_gtk_thread_;
  }

 private:
  void note(std::vector<std::string>& into, const Url& url) {
    std::lock_guard lock(mutex_);
    into.push_back(url.path());
    all_on_gtk_thread_ = all_on_gtk_thread_ && std::this_thread::get_id() == gtk_thread_;
  }
  bool wait_for(const std::vector<std::string>& paths, const std::string& path) const {
    return wait_until([&] {
      std::lock_guard lock(mutex_);
      return std::find(paths.begin(), paths.end(), path) != paths.end();
    });
  }

  const std::string refused_;
  const std::thread::id gtk_thread_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::vector<std::string> navigations_;
  std::vector<std::string> new_windows_;
  bool all_on_gtk_thread_ = true;
};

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
    auto built = app.build_window({.label = "main",
                                   .content = *Url::parse(server.origin() + "/start.html"),
                                   .visible = false,
                                   .on_navigation = guards.navigation(),
                                   .on_new_window = guards.new_window(),
                                   .on_page_load = loads.handler()});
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

}  // namespace
}  // namespace veyla::shell::gtk
