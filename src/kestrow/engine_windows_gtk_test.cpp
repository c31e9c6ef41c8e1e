// Engine-page windows in real GTK windows with WebKit web views, the engine's pages served by a
// local HTTP server on a port of the test's own.
#include <gtest/gtest.h>

#include "kestrow/engine_windows.hpp"
#include "shell/gtk/testing/app_runner.hpp"
#include "shell/gtk/testing/http_server.hpp"
#include "shell/gtk/testing/link_catcher.hpp"

namespace veyla::kestrow {
namespace {

using shell::gtk::testing::HttpServer;
using shell::gtk::testing::run_app;
using shell::gtk::testing::test_context;
using shell::gtk::testing::wait_until;

// Each test gets a link catcher, a local HTTP server and an `EngineClient` aimed at that server's
// port, so the engine's pages come from pages the test registers on the server.
class EngineWindowsGtk : public ::testing::Test {
 protected:
  // A page that tells the server once it has loaded.
  std::string page(const std::string& tag, const std::string& body) const {
    // The appended script reports `{tag: ...}` once the body has been parsed, which is what
    // `server.wait_for_tag(tag)` waits on to know the page has loaded.
    return body + "<script>" + server.report_function() + ";report({tag: '" + tag + "'});</script>";
  }

  // Runs `script` in the window's page again and again until its report arrives.
  std::optional<nlohmann::json> report_from(
      shell::Window& window, const std::string& script,
      const std::function<bool(const nlohmann::json&)>& match) {
    std::optional<nlohmann::json> found;
    // Each attempt evaluates the script and then waits up to 200 ms for a matching report,
    // repeating until `wait_until` stops. The eval result is ignored because the page may still be
    // loading or reloading when it runs.
    wait_until([&] {
      (void)window.eval(server.report_function() + ";" + script);
      found = server.wait_for_report(match, std::chrono::milliseconds(200));
      return found.has_value();
    });
    return found;
  }

  // Links handed to the system land in a file, through a handler of https links.
  shell::gtk::testing::LinkCatcher links;
  HttpServer server;
  // Members are initialised in declaration order, so `server` exists and has its port before
  // `engine` is built from it.
  EngineClient engine{server.port()};
};

// First a link with target `_blank` asks for the sound window. After that window is destroyed, the
// setup page asks again through `window.open` with an extra `x=1` parameter ahead of `view=sound`.
TEST_F(EngineWindowsGtk, AnEnginePageAsksForTheSoundWindowByLinkAndFromATimer) {
  server.page("/orvet",
              page("orvet", "<a id='sound' href='/orvet?view=sound' target='_blank'>sound</a>"));
  // No user gesture: WebKit's pop-up blocker must not swallow the request before our handler.
  server.page("/",
              "<script>setTimeout(function () { window.open('/orvet?x=1&view=sound'); }, "
              "300);</script>");
  run_app({}, test_context(), [&](shell::App& app) {
    ASSERT_TRUE(open_orvet_window(app, engine));
    ASSERT_TRUE(server.wait_for_tag("orvet"));
    auto orvet = app.window("orvet");
    ASSERT_TRUE(orvet->eval("document.getElementById('sound').click()"));
    ASSERT_TRUE(wait_until([&] { return app.window("orvet-sound") != nullptr; }));
    auto sound = app.window("orvet-sound");
    ASSERT_TRUE(sound->destroy());
    ASSERT_TRUE(wait_until([&] { return app.window("orvet-sound") == nullptr; }));

    // Opening the setup window loads "/", whose timer calls `window.open` about 300 ms later with
    // no user gesture.
    ASSERT_TRUE(open_engine_window(app, engine, SETUP_WINDOW));
    EXPECT_TRUE(wait_until([&] { return app.window("orvet-sound") != nullptr; }));
    // The request from the setup page has to build the sound window and leave the existing Orvet
    // window untouched, with no second window under the "orvet" label.
    EXPECT_EQ(app.window("orvet"), orvet) << "asking for Orvet's sound never made a second Orvet";
  });
}

TEST_F(EngineWindowsGtk, ALinkToAnotherSiteGoesToTheSystemAndThePageStays) {
  server.page("/orvet", page("orvet",
                             "<a id='away' href='https://example.com/away'>away</a>"
                             "<a id='new' href='https://example.com/new' target='_blank'>new</a>"));
  run_app({}, test_context(), [&](shell::App& app) {
    ASSERT_TRUE(open_orvet_window(app, engine));
    ASSERT_TRUE(server.wait_for_tag("orvet"));
    auto orvet = app.window("orvet");
    // A plain link to another site is handed to the system and recorded by the link catcher.
    ASSERT_TRUE(orvet->eval("document.getElementById('away').click()"));
    EXPECT_TRUE(links.opened_exactly({"https://example.com/away"}));
    // A `_blank` link to another site also goes to the system rather than into a new program
    // window.
    ASSERT_TRUE(orvet->eval("document.getElementById('new').click()"));
    EXPECT_TRUE(links.opened_exactly({"https://example.com/away", "https://example.com/new"}));
    // Neither click moved the Orvet page, so it is still at the server's "/orvet".
    EXPECT_EQ(orvet->url()->serialize(), server.origin() + "/orvet");
  });
}

TEST_F(EngineWindowsGtk, APageLeavingByItselfGoesToTheSystemAndItsFrameStaysQuiet) {
  server.page("/orvet", page("orvet",
                             "<iframe src='https://example.com/framed'></iframe>"
                             "<script>setTimeout(() => location.href = "
                             "'https://example.com/later', 500)</script>"));
  run_app({}, test_context(), [&](shell::App& app) {
    ASSERT_TRUE(open_orvet_window(app, engine));
    ASSERT_TRUE(server.wait_for_tag("orvet"));
    EXPECT_TRUE(links.opened_exactly({"https://example.com/later"}));
    EXPECT_EQ(app.window("orvet")->url()->serialize(), server.origin() + "/orvet");
  });
}

TEST_F(EngineWindowsGtk, TheNimbrelPageKnowsTheScreensAfterEveryLoad) {
  // The page counts its loads in `sessionStorage`, which survives a reload of the same view, so a
  // report can be tied to the first load or to the reload.
  server.page("/nimbrel",
              "<script>sessionStorage.loads = (+sessionStorage.loads || 0) + 1;</script>");
  const std::string report_screens =
      "report({tag: 'screens', loads: +sessionStorage.loads, screens: window.__screens})";
  // The matcher accepts only a "screens" report from the given load that carries a `screens`
  // array, which keeps a report from an earlier load from being taken for the current one.
  const auto screens_after = [](int loads) {
    return [loads](const nlohmann::json& report) {
      return report.value("tag", "") == "screens" && report.value("loads", 0) == loads &&
             report.contains("screens") && report["screens"].is_array();
    };
  };
  run_app({}, test_context(), [&](shell::App& app) {
    ASSERT_TRUE(open_nimbrel_window(app, engine));
    auto nimbrel = app.window("nimbrel");
    auto first = report_from(*nimbrel, report_screens, screens_after(1));
    // The screens script is injected on every page load, so `window.__screens` is read back
    // through the report rather than checked directly.
    ASSERT_TRUE(first) << "the page never reported its screens";
    // The test screen: one monitor of 1920 by 1080 at scale 1.
    EXPECT_EQ(
        (*first)["screens"],
        nlohmann::json::parse(R"([{"height":1080,"name":"screen","primary":true,"width":1920}])"));

    // Opening the window again brings it forward and reloads it, so `loads` becomes 2 and the
    // screens must be injected once more.
    ASSERT_TRUE(open_nimbrel_window(app, engine)) << "brings it forward and reloads it";
    EXPECT_TRUE(report_from(*nimbrel, report_screens, screens_after(2)))
        << "the reloaded page never reported its screens";
  });
}

}  // namespace
}  // namespace veyla::kestrow
