/*
 * Tests the main window's navigation guard, its new-window handler and its window event handler
 * against a fake app. The fixture feeds URLs through main_navigation_guard together with a shared
 * set of allowed frame hosts and a reload_pending flag. A refused top-level navigation is handed
 * to the system opener and sets the flag, while a refused frame navigation is only blocked. A
 * derived fixture builds a "main" window and fires events at it. It checks when focus changes are
 * stamped, that one reload script runs after a navigation went out, and that closing hides the
 * window while the engine link is enabled.
 */
#include "main/main_window.hpp"

#include <gtest/gtest.h>

#include "config/identity.hpp"
#include "main/frame_allow.hpp"
#include "site/embed_urls.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::program {
namespace {

using testing::kSite;

// The parse result is dereferenced without a check, so every literal passed here must parse as a
// URL.
Url url(const std::string& text) { return *Url::parse(text); }

TEST(EmbedUrls, AllowList) {
  struct Case {
    std::string url;
    bool embed;
  } cases[] = {
      {"https://www.youtube.com/embed/abc", true},
      {"https://www.www.youtube.com/embed/abc", true},
      {"https://youtube.com/watch?v=abc", false},
      {"https://www.youtube-nocookie.com/embed/abc", true},
      {"https://www.google.com/maps/embed?pb=1", true},
      {"https://www.google.com/maps?q=x&output=embed", true},
      {"https://www.google.com/maps?output=classic", false},
      {"https://www.google.com/mapsearch?output=embed", true},
      {"https://www.google.com/search?output=embed", false},
      {"https://www.facebook.com/plugins/video.php", true},
      {"https://player.vimeo.com/video/1", true},
      {"https://vimeo.com/video/1", false},
      {"https://open.spotify.com/embed/track/1", true},
      {"https://w.soundcloud.com/players", true},
      {"https://evil.example/embed/", false},
      {"data:text/html,x", false},
  };
  // Streaming the URL names the failing row.
  for (const auto& c : cases) EXPECT_EQ(site::is_embed_url(url(c.url)), c.embed) << c.url;
}

class MainWindow : public ::testing::Test {
 protected:
  // navigate builds the request from the URL alone. navigate_frame passes false as the second
  // field, which is the form the frame tests below use.
  bool navigate(const std::string& target) {
    return main_navigation_guard(*app, {url(target)}, frames, reload_pending);
  }
  bool navigate_frame(const std::string& target) {
    return main_navigation_guard(*app, {url(target), false}, frames, reload_pending);
  }
  // frames collects the hosts that site_frame_allow adds, and the guard reads them. The guard sets
  // reload_pending when it sends a navigation out.
  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  Guarded<FrameHosts> frames;
  std::atomic<bool> reload_pending{false};
};

TEST_F(MainWindow, GuardAllowsTheProgramsPagesTheSiteEmbedsAndAllowedHosts) {
  // The host is registered in mixed case and later matched by "PLAYER.example.com", so host
  // comparison ignores case.
  ASSERT_TRUE(site_frame_allow("Player.Example.com", frames));
  for (auto target : {"about:blank", "data:text/html,hi", "veyla://localhost/index.html",
                      "https://www.youtube.com/embed/x", "http://PLAYER.example.com/live"}) {
    EXPECT_TRUE(navigate(target)) << target;
  }
  // A blob: URL whose origin is the site passes; blobs of any other origin are refused further
  // down.
  EXPECT_TRUE(navigate("blob:" + kSite + "/5f1c"));
  EXPECT_TRUE(navigate(kSite + "/app/x"));
  // Allowed navigations neither reach the system opener nor mark a reload.
  EXPECT_TRUE(app->opened_urls().empty());
  EXPECT_FALSE(reload_pending);
}

TEST_F(MainWindow, GuardSendsEverythingElseToTheSystem) {
  // The site's host counts as somewhere else when it is on another port or over plain http. Each
  // of these four is refused, opened by the system and marks a reload.
  for (auto target :
       {"https://" + std::string(config::site_host()) + ":8443/",
        "http://" + std::string(config::site_host()) + "/",
        std::string("https://www.youtube.com/watch?v=1"), std::string("mailto:a@b.c")}) {
    EXPECT_FALSE(navigate(target)) << target;
  }
  EXPECT_EQ(app->opened_urls().size(), 4u);
  EXPECT_TRUE(reload_pending);

  // Nothing opens a file URL or a blob: of another origin, an allowed frame host's included.
  ASSERT_TRUE(site_frame_allow("player.example.com", frames));
  for (auto target : {"file:///etc/passwd", "blob:https://player.example.com/5f1c",
                      "blob:https://www.youtube.com/5f1c", "blob:null/5f1c"}) {
    // The flag is reset per target so that each refused target has to set it by itself.
    reload_pending = false;
    EXPECT_FALSE(navigate(target)) << target;
    EXPECT_TRUE(reload_pending) << target;
  }
  // The count stays at 4: these targets are blocked and marked for reload but never opened.
  EXPECT_EQ(app->opened_urls().size(), 4u);
}

// The guard and the web view read a host alike, however a page spells it.
TEST_F(MainWindow, GuardComparesHostsAsUrlsWriteThem) {
  ASSERT_TRUE(site_frame_allow("127.0.0.1", frames));
  ASSERT_TRUE(site_frame_allow("xn--bcher-kva.example", frames));
  for (auto target : {"http://127.1:8795/", "http://0x7f000001/", "https://%31%32%37.0.0.1/",
                      "https://B\u00DCcher.example/", "https://www.\uFF59outube.com/embed/x"}) {
    EXPECT_TRUE(navigate_frame(target)) << target;
  }
  // A trailing dot, a different address, or an extra label after an allowed host each make a
  // different host.
  for (auto target : {"http://127.0.0.2/", "https://b\u00FCcher.example./",
                      "https://xn--bcher-kva.example.evil/"}) {
    EXPECT_FALSE(navigate_frame(target)) << target;
  }
}

TEST_F(MainWindow, AFrameIsJudgedAsThePageIsAndARefusedOneIsOnlyBlocked) {
  ASSERT_TRUE(site_frame_allow("player.example.com", frames));
  for (auto target : {"about:blank", "https://www.youtube.com/embed/x",
                      "https://player.example.com/", "veyla://localhost/index.html"}) {
    EXPECT_TRUE(navigate_frame(target)) << target;
  }
  EXPECT_TRUE(navigate_frame(kSite + "/app/x"));
  // A refused frame goes nowhere: with the opener list empty and reload_pending false, none of
  // these was sent out.
  for (auto target : {"https://accounts.example.com/rotate", "https://www.youtube.com/watch?v=1",
                      "mailto:a@b.c", "file:///etc/passwd"}) {
    EXPECT_FALSE(navigate_frame(target)) << target;
  }
  EXPECT_TRUE(app->opened_urls().empty());
  EXPECT_FALSE(reload_pending);
}

TEST_F(MainWindow, NewWindowsGoToTheSystem) {
  // Only the https URL reaches the opener; the ftp one is dropped.
  main_new_window(*app, url("https://example.com/x"));
  main_new_window(*app, url("ftp://example.com/x"));
  EXPECT_EQ(app->opened_urls(), std::vector<std::string>{"https://example.com/x"});
}

class MainWindowEvents : public MainWindow {
 protected:
  // The main window is built from a local page, so its first URL is not a site page.
  void SetUp() override {
    main = *app->build_window({.label = "main", .content = shell::LocalPage{"index.html"}});
  }
  // The event is taken by value and returned, so a test can read fields the handler set, such as
  // prevent_close.
  shell::WindowEvent fire(shell::WindowEvent event) {
    on_main_window_event(*main, event, upd, reload_pending, ctl, app->clock());
    return event;
  }
  std::vector<std::string> scripts() { return app->fake_window("main")->scripts(); }
  shell::WindowEvent focus(bool focused) {
    return {.kind = shell::WindowEvent::Kind::focus_changed, .focused = focused};
  }

  std::shared_ptr<shell::Window> main;
  Guarded<update::Upd> upd;
  Guarded<kestrow::Ctl> ctl;
};

// focus_changed_at is stamped only when the focus state changes. The first unfocus counts as a
// change. A second unfocus five seconds later keeps the stamp, and the refocus stamps first + 5 s.
TEST_F(MainWindowEvents, FocusChangesAreRecordedOnceEach) {
  fire(focus(false));
  const auto first = app->clock().now();
  EXPECT_EQ(upd.lock()->focus_changed_at, first);

  app->clock_.advance(std::chrono::seconds(5));
  fire(focus(false));
  EXPECT_EQ(upd.lock()->focus_changed_at, first);

  fire(focus(true));
  EXPECT_TRUE(upd.lock()->focused);
  EXPECT_EQ(upd.lock()->focus_changed_at, first + std::chrono::seconds(5));
}

// Without a pending reload, gaining focus runs no script. With one pending, losing focus runs
// nothing, and two focus gains queue exactly one script, so the flag is used up. The script
// reloads only on the site's host and outside /login.
TEST_F(MainWindowEvents, ReloadsOnceAfterANavigationWentOut) {
  fire(focus(true));
  EXPECT_TRUE(scripts().empty());

  reload_pending = true;
  fire(focus(false));
  EXPECT_TRUE(scripts().empty());
  fire(focus(true));
  fire(focus(true));
  EXPECT_EQ(scripts(), std::vector<std::string>{
                           "if (location.host === \"" + std::string(config::site_host()) +
                           "\" && !location.pathname.startsWith('/login')) location.reload()"});
}

// While the engine link is off, close goes ahead. Once it is enabled, the handler sets
// prevent_close and asks the window to hide.
TEST_F(MainWindowEvents, CloseHidesWhileTheEngineLinkIsOn) {
  auto closing = fire({.kind = shell::WindowEvent::Kind::close_requested});
  EXPECT_FALSE(closing.prevent_close);

  ctl.lock()->enabled = true;
  closing = fire({.kind = shell::WindowEvent::Kind::close_requested});
  EXPECT_TRUE(closing.prevent_close);
  EXPECT_EQ(app->fake_window("main")->requests(), std::vector<std::string>{"hide"});
}

}  // namespace
}  // namespace veyla::program
