#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/testing/pages.hpp"

namespace veyla::shell::gtk {
namespace {

using nlohmann::json;
using testing::HttpResponse;
using testing::HttpServer;
using testing::PageLoads;
using testing::run_app;
using testing::test_context;

// The program's start page from the real asset table in a real web view, with the test server
// as the site. The init script names the site, as the program's does, and reports every timer
// the page sets or cancels, so the retry schedule is checked by its values, not by the clock.
std::string init_script(const HttpServer& server) {
  return "window.__TW_DESKTOP__ = { veyla: '" + server.origin() + "' };" +
         server.report_function() +
         "(function () {"
         "  var set = window.setTimeout, clear = window.clearTimeout;"
         "  window.setTimeout = function (job, delay) {"
         "    var id = set.apply(window, arguments);"
         "    report({ timer: 'set', id: id, delay: delay,"
         "      offline: !document.getElementById('offline').classList.contains('hidden'),"
         "      checking: !document.getElementById('status').classList.contains('hidden') });"
         "    return id;"
         "  };"
         "  window.clearTimeout = function (id) {"
         "    report({ timer: 'clear', id: id });"
         "    return clear.apply(window, arguments);"
         "  };"
         "})();";
}

class Site {
 public:
  explicit Site(HttpServer& server) : server_(server) {
    // Unreachable until told otherwise: the connection is dropped unanswered.
    server.route("/favicon.svg",
                 [this](const testing::HttpRequest&) -> std::optional<HttpResponse> {
                   if (!up_) return std::nullopt;
                   return HttpResponse{.status = 404, .content_type = "text/plain", .body = "none"};
                 });
    server.page("/desktop", "<script>" + server.report_function() +
                                "report({ desktop: true, history: history.length });</script>");
  }
  void come_up() { up_ = true; }
  std::size_t probes() const { return server_.requests_for("/favicon.svg").size(); }

 private:
  HttpServer& server_;
  std::atomic<bool> up_{false};
};

// The nth report of a timer being set or cleared, once it has come.
std::optional<json> timer_report(const HttpServer& server, const std::string& kind,
                                 std::size_t nth) {
  std::optional<json> found;
  testing::wait_until([&] {
    std::size_t seen = 0;
    for (const auto& report : server.reports()) {
      if (report.value("timer", "") == kind && ++seen == nth) found = report;
    }
    return found.has_value();
  });
  return found;
}

TEST(StartPage, RetriesWhileTheSiteIsUnreachableThenReplacesItselfWithTheDesktopPage) {
  HttpServer server;
  Site site(server);
  PageLoads loads;
  run_app({}, test_context(), [&](App& app) {
    auto built = app.build_window({.label = "main",
                                   .content = LocalPage{"index.html"},
                                   .visible = false,
                                   .init_script = init_script(server),
                                   .on_page_load = loads.handler()});
    ASSERT_TRUE(built);
    auto window = *built;

    // The first probe fails: the offline box replaces the status line, a retry in 5000 ms.
    auto first_retry = timer_report(server, "set", 1);
    ASSERT_TRUE(first_retry);
    EXPECT_EQ((*first_retry)["delay"], 5000);
    EXPECT_EQ((*first_retry)["offline"], true);
    EXPECT_EQ((*first_retry)["checking"], false);
    EXPECT_EQ(site.probes(), 1u);

    // The timer fires: a second probe, and the next retry.
    auto second_retry = timer_report(server, "set", 2);
    ASSERT_TRUE(second_retry);
    EXPECT_EQ((*second_retry)["delay"], 5000);
    EXPECT_EQ(site.probes(), 2u);

    // "Try again" and the system's "online" both probe at once and cancel the pending retry
    // (every attempt clears the handle it holds: the second clear is the click's).
    ASSERT_TRUE(window->eval("document.getElementById('retry').click()"));
    auto cancelled = timer_report(server, "clear", 2);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ((*cancelled)["id"], (*second_retry)["id"]);
    auto third_retry = timer_report(server, "set", 3);
    ASSERT_TRUE(third_retry);
    EXPECT_EQ(site.probes(), 3u);

    ASSERT_TRUE(window->eval("window.dispatchEvent(new Event('online'))"));
    cancelled = timer_report(server, "clear", 3);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ((*cancelled)["id"], (*third_retry)["id"]);
    ASSERT_TRUE(timer_report(server, "set", 4));
    EXPECT_EQ(site.probes(), 4u);

    // Any answer counts, an error status too: the page gives way to the site's desktop page
    // without staying in the history.
    site.come_up();
    ASSERT_TRUE(window->eval("document.getElementById('retry').click()"));
    auto desktop =
        server.wait_for_report([](const json& report) { return report.contains("desktop"); });
    ASSERT_TRUE(desktop);
    EXPECT_EQ((*desktop)["history"], 1) << "location.replace leaves one history entry";
    EXPECT_TRUE(loads.wait_for("/desktop"));

    const std::regex probe_query("t=[0-9]{13}");
    for (const auto& probe : server.requests_for("/favicon.svg")) {
      EXPECT_TRUE(std::regex_match(probe.query, probe_query)) << probe.query;
    }
  });
}

}  // namespace
}  // namespace veyla::shell::gtk
