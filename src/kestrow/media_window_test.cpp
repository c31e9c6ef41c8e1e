/*
 * Tests the media window with a fake app whose main window sits on a free site page. A helper
 * classifies each navigation by comparing the system's opened URLs and the main window's last
 * request before and after the guard runs. The tests cover the shapes of media site pages, the
 * built window's spec, navigation in the top page and in frames, sign-in closing the window, a
 * busy main window, new windows, download sources and a failed build.
 */
#include "kestrow/media_window.hpp"

#include <gtest/gtest.h>

#include "config/media_host.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::kestrow {
namespace {

using testing::kSite;

// The URL is parsed and dereferenced without a check, so every test input must be a URL that
// parses.
Url url(const std::string& text) { return *Url::parse(text); }

// Paths are split into segments with outer and empty slashes dropped. That makes "//files" and
// "/files//" pass, while "/a//files" starts with "a" and fails. Matching is case-sensitive, so
// "/FILES" fails.
TEST(MediaSitePages, ThreeShapesOfSitePageStayInTheMediaWindow) {
  const struct {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/open/media", true},
      {"/open/media/4", true},
      {"/open/media/4/5", false},
      {"/open/other", false},
      {"/open", false},
      {"/files", true},
      {"/files/x/y", true},
      {"/staff/files/x/y", true},
      {"/staff/files/1", true},
      {"/staff", false},
      {"/staff/staff/files", false},
      {"/app/x/videos", true},
      {"/app/go/media", true},
      {"/app/x/media/y/z", true},
      {"/staff/app/x/videos", true},
      {"/app/x/posts", false},
      {"/app/videos", false},
      {"//files", true},  // every outer slash goes
      {"/files//", true},
      {"/a//files", false},
      {"", false},
      {"/FILES", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_media_site_page(c.path), c.allowed) << c.path;
}

// The media window open, with the main window on a free site page.
class MediaWindow : public ::testing::Test {
 protected:
  // The main window starts on "/app/go", a free page, so that site links can be routed to it.
  MediaWindow() {
    (void)app->build_window({.label = "main", .content = url(kSite + "/app/go")});
    open_media_window(*app, engine);
  }

  // Where a navigation of the media window went: "stays", "main", "main, media closed",
  // "browser" or "nowhere".
  std::string navigate(const std::string& target, bool main_frame = true) {
    const auto before = app->opened_urls().size();
    auto main = app->fake_window("main");
    const auto main_requests = main->requests().size();
    const bool allowed = media_navigation_guard(*app, engine, {url(target), main_frame});
    app->wait_for_tasks();
    if (allowed) return "stays";
    if (app->opened_urls().size() > before) return "browser";
    const auto requests = main->requests();
    if (requests.size() > main_requests &&
        requests.back() == "navigate " + url(target).serialize()) {
      return app->window("media") ? "main" : "main, media closed";
    }
    return "nowhere";
  }

  testing::LogCapture log;
  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  EngineClient engine;
};

TEST_F(MediaWindow, IsTheEnginesMediaPageTakingItsOwnDrops) {
  auto media = app->fake_window("media");
  ASSERT_TRUE(media);
  const auto& spec = media->spec;
  EXPECT_EQ(std::get<Url>(spec.content).serialize(), "http://127.0.0.1:8796/veyla-media");
  EXPECT_EQ(spec.title, "Media \u00b7 Veyla");
  EXPECT_EQ(spec.inner_size.width, 1180);
  EXPECT_EQ(spec.inner_size.height, 860);
  EXPECT_EQ(spec.min_inner_size->width, 760);
  EXPECT_EQ(spec.min_inner_size->height, 520);
  EXPECT_FALSE(spec.file_drop);
  EXPECT_TRUE(spec.on_navigation && spec.on_new_window && spec.on_download);
  EXPECT_FALSE(spec.on_page_load);

  open_media_window(*app, engine);
  EXPECT_EQ(media->requests(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
}

TEST_F(MediaWindow, NavigationKeepsMediaPagesAndSendsTheRestWhereItBelongs) {
  const struct {
    std::string target;
    const char* outcome;
  } cases[] = {
      {"blob:" + kSite + "/5f1c", "stays"},
      {"data:text/plain,hi", "stays"},
      {"about:blank", "stays"},
      {"https://www.youtube.com/embed/abc", "stays"},
      {"http://127.0.0.1:8796/veyla-media", "stays"},
      {"http://127.0.0.1:8796/orvet", "browser"},
      {"http://127.0.0.1:8796/veyla-media/", "browser"},
      {"https://127.0.0.1:8796/veyla-media", "browser"},
      {kSite + "/app/x/videos", "stays"},
      {kSite + "/staff/files/1", "stays"},
      {kSite + "/app/x/posts", "main"},
      {"https://example.com/", "browser"},
      {"ftp://example.com/", "nowhere"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(navigate(c.target), c.outcome) << c.target;
    // A frame keeps what the window keeps; what it may not show goes nowhere.
    const std::string in_frame = c.outcome == std::string("stays") ? "stays" : "nowhere";
    EXPECT_EQ(navigate(c.target, false), in_frame) << c.target << " in a frame";
  }
  // A frame's refusal returns before any routing is spawned, so even a sign-in page leaves the
  // media window open.
  EXPECT_EQ(navigate(kSite + "/login", false), "nowhere") << "a frame's sign-in closes nothing";
}

TEST_F(MediaWindow, ASignInPageGoesToTheMainWindowAndClosesTheMediaWindow) {
  EXPECT_EQ(navigate(kSite + "/staff/login"), "main, media closed");
  open_media_window(*app, engine);
  // A sign-in page with a query string still counts as sign-in and closes the media window.
  EXPECT_EQ(navigate(kSite + "/login?next=/app"), "main, media closed");
}

TEST_F(MediaWindow, ABusyMainWindowSendsAFreePageToTheBrowserInstead) {
  // With the main window on "/app/x/settings/app", an unforced route sends a free page to the
  // browser. A forced sign-in still navigates the main window.
  app->fake_window("main")->set_url(url(kSite + "/app/x/settings/app"));
  EXPECT_EQ(navigate(kSite + "/app/x/posts"), "browser");
  EXPECT_EQ(navigate(kSite + "/login"), "main, media closed") << "sign-in is forced";
}

TEST_F(MediaWindow, NewWindowsGoToTheMainWindowOrTheSystem) {
  media_new_window(*app, url(kSite + "/app/x/posts"));
  app->wait_for_tasks();
  EXPECT_EQ(app->fake_window("main")->requests().back(), "navigate " + kSite + "/app/x/posts");
  // Routing a new window to the main window never closes the media window.
  EXPECT_TRUE(app->window("media"));

  media_new_window(*app, url("https://example.com/a"));
  // Non-site URLs are opened by the system without a task, so no wait is needed.
  EXPECT_EQ(app->opened_urls(), std::vector<std::string>{"https://example.com/a"});
}

TEST(MediaDownloads, ComeOnlyFromTheSiteTheMediaHostOrSiteBlobs) {
  const std::string media_host(config::kMediaHost);
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {kSite + "/files/report.pdf", true},
      {"https://" + media_host + "/v/1.mp4", true},
      {"https://" + media_host + ":443/v/1.mp4", true},  // the default port, written out
      {"https://" + media_host + ":8443/v/1.mp4", false},
      {"http://" + media_host + "/v/1.mp4", false},
      {"https://sub." + media_host + "/v/1.mp4", false},
      {"https://" + media_host + "./v/1.mp4", false},
      {"https://evil.example\\@" + media_host + "/v/1.mp4", false},
      {"blob:" + kSite + "/5f1c-22", true},
      {"blob:https://example.com/5f1c-22", false},
      {"blob:null/5f1c", false},
      {"https://example.com/file.zip", false},
      {"http://127.0.0.1:8796/export.zip", false},
      {"data:text/plain,hi", false},
  };
  for (const auto& c : cases) {
    // The download decision is compared against `allow`, so a cancel means the download is
    // refused.
    EXPECT_EQ(media_download_guard(url(c.url)) == shell::DownloadDecision::allow, c.allowed)
        << c.url;
  }
}

TEST(MediaWindowBuild, AFailureIsWrittenToStandardError) {
  testing::LogCapture log;
  auto app = testing::make_fake_app();
  app->window_build_failure = "no display";
  // A build failure is logged with the "Couldn't open Media:" prefix and nothing else.
  open_media_window(*app, EngineClient());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Couldn't open Media: no display"});
}

}  // namespace
}  // namespace veyla::kestrow
