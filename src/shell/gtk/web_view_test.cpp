/*
 * Runs real windows against a local HTTP server to test three things: the download handler decides
 * each download, cookies are read only off the GTK thread, and the local scheme serves only the
 * program's own assets. Each test starts the app with run_app and builds a hidden window. It waits
 * for the page through PageLoads, drives the page with eval, and waits for results with wait_until
 * or the tags the page reports to the server.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>

#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/testing/pages.hpp"

namespace veyla::shell::gtk {
namespace {

using testing::HttpResponse;
using testing::HttpServer;
using testing::on_gtk_thread;
using testing::PageLoads;
using testing::run_app;
using testing::test_context;
using testing::wait_until;

// Files named so that they can be found wherever the web view saves downloads.
HttpResponse attachment(const std::string& name) {
  // An attachment Content-Disposition makes WebKit treat the response as a download, saved under
  // the quoted filename.
  return {.content_type = "application/octet-stream",
          .body = "the content of " + name,
          .headers = {{"Content-Disposition", "attachment; filename=\"" + name + "\""}}};
}

// Searches the whole tree and returns the first entry with that name. The error_code overloads
// keep an unreadable folder from throwing in the middle of the search.
std::optional<std::filesystem::path> find_below(const std::filesystem::path& folder,
                                                const std::string& name) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == name) return it->path();
  }
  return std::nullopt;
}

TEST(WebView, DownloadsAreAllowedOrCancelledByTheHandler) {
  HttpServer server;
  // The process id in each name keeps concurrent or earlier runs from finding each other's files
  // under the home folder.
  const std::string kept = "veyla-kept-" + std::to_string(getpid()) + ".txt";
  const std::string cancelled = "veyla-cancelled-" + std::to_string(getpid()) + ".txt";
  server.page("/files.html",
              "<a id='cancelled' href='/cancelled'>c</a><a id='kept' href='/kept'>k</a>");
  server.route("/cancelled", [&](const auto&) { return std::optional(attachment(cancelled)); });
  server.route("/kept", [&](const auto&) { return std::optional(attachment(kept)); });
  std::mutex mutex;
  std::vector<std::string> asked;
  PageLoads loads;
  run_app({}, test_context(), [&](App& app) {
    auto window = app.build_window({.label = "media",
                                    .content = *Url::parse(server.origin() + "/files.html"),
                                    .visible = false,
                                    .on_page_load = loads.handler(),
                                    .on_download = [&](const Url& url) {
                                      // The handler runs on the GTK thread while the test body
                                      // reads `asked` from its own thread, so both sides take the
                                      // lock.
                                      std::lock_guard lock(mutex);
                                      asked.push_back(url.path());
                                      return url.path() == "/kept" ? DownloadDecision::allow
                                                                   : DownloadDecision::cancel;
                                    }});
    ASSERT_TRUE(window);
    ASSERT_TRUE(loads.wait_for("/files.html"));
    ASSERT_TRUE((*window)->eval("document.getElementById('cancelled').click()"));
    // The test waits for the first decision before clicking the second link, which fixes the order
    // in `asked` as /cancelled, then /kept.
    ASSERT_TRUE(wait_until([&] {
      std::lock_guard lock(mutex);
      return asked.size() == 1;
    }));
    ASSERT_TRUE((*window)->eval("document.getElementById('kept').click()"));
    // An allowed download goes wherever WebKit would put it anyway, so the file is searched for
    // anywhere below home.
    const auto home = std::filesystem::path(g_get_home_dir());
    EXPECT_TRUE(wait_until([&] { return find_below(home, kept).has_value(); }));
  });
  // By now run_app has returned, so `asked` is read without the lock.
  EXPECT_EQ(asked, (std::vector<std::string>{"/cancelled", "/kept"}));
  // The cancelled name must not appear anywhere below home, not even as a partial file.
  EXPECT_FALSE(find_below(g_get_home_dir(), cancelled)) << "a cancelled download left a file";
}

// Two cookies are set by the first page's response and read back through cookies_for. Other
// origins get none, and the call is refused on the GTK thread.
TEST(WebView, CookiesAreReadForAWaitingWorkerButNeverOnTheGtkThread) {
  HttpServer server;
  server.route("/signed-in.html", [](const auto&) {
    return std::optional(HttpResponse{.body = "<p>signed in</p>",
                                      .headers = {{"Set-Cookie", "tw_session=abc123; Path=/"},
                                                  {"Set-Cookie", "theme=dark; Path=/"}}});
  });
  PageLoads loads;
  run_app({}, test_context(), [&](App& app) {
    auto window = app.build_window({.label = "main",
                                    .content = *Url::parse(server.origin() + "/signed-in.html"),
                                    .visible = false,
                                    .on_page_load = loads.handler()});
    ASSERT_TRUE(window);
    ASSERT_TRUE(loads.wait_for("/signed-in.html"));
    // /app lies under both cookies' Path=/, so both apply to it.
    const auto site = *Url::parse(server.origin() + "/app");

    // Called from the test body's thread, this blocks until the GTK thread has the cookie
    // manager's answer.
    auto cookies = (*window)->cookies_for(site);
    ASSERT_TRUE(cookies) << cookies.error();
    std::map<std::string, std::string> found;
    for (const auto& cookie : *cookies) found[cookie.name] = cookie.value;
    EXPECT_EQ(found,
              (std::map<std::string, std::string>{{"theme", "dark"}, {"tw_session", "abc123"}}));

    // Port 1 is another origin, so the answer is an empty list, not an error.
    auto elsewhere = (*window)->cookies_for(*Url::parse("http://localhost:1/"));
    ASSERT_TRUE(elsewhere) << elsewhere.error();
    EXPECT_TRUE(elsewhere->empty());

    // On the GTK thread the call would wait on the very thread that must answer it, so it has to
    // refuse, with a message that names the GTK thread.
    auto on_gtk = on_gtk_thread(app, [&] { return (*window)->cookies_for(site); });
    ASSERT_FALSE(on_gtk);
    EXPECT_NE(on_gtk.error().find("GTK thread"), std::string::npos) << on_gtk.error();
  });
}

TEST(WebView, ServesOnlyTheProgramsOwnPagesOnItsScheme) {
  HttpServer server;
  // The start page stays: its site does not answer.
  server.route("/favicon.svg", [](const auto&) { return std::optional<HttpResponse>(); });
  PageLoads loads;
  run_app({}, test_context(), [&](App& app) {
    // The start page is loaded from the local scheme, and the init script points it at the test
    // server.
    auto window = app.build_window(
        {.label = "main",
         .content = LocalPage{"index.html"},
         .visible = false,
         .init_script = "window.__TW_DESKTOP__ = { veyla: '" + server.origin() + "' };",
         .on_page_load = loads.handler()});
    ASSERT_TRUE(window);
    ASSERT_TRUE(loads.wait_for("/index.html"));
    // A LocalPage path is shown as its address on the local scheme, under the host localhost.
    EXPECT_EQ((*window)->url()->serialize(), "veyla://localhost/index.html");
    // fetch('/missing.html') resolves against the local origin. An asset that is not there rejects
    // the fetch, which reports `failed` rather than a 404 status.
    ASSERT_TRUE((*window)->eval("(function () {" + server.report_function() +
                                "  report({ tag: 'title', title: document.title });"
                                "  fetch('/missing.html').then(function (r) { report({ tag: "
                                "'missing', status: r.status }); },"
                                "    function (e) { report({ tag: 'missing', failed: true }); });"
                                "})();"));
    auto title = server.wait_for_tag("title");
    ASSERT_TRUE(title);
    // The title is read from the page that the asset table served.
    EXPECT_EQ((*title)["title"], "Veyla");
    auto missing = server.wait_for_tag("missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ((*missing)["failed"], true) << missing->dump();
  });
}

}  // namespace
}  // namespace veyla::shell::gtk
