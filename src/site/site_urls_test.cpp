/*
 * Tests the site's URL helpers and the main-window actions built on them, each against a fake app
 * that records the URLs it hands to the system and what each fake window was asked to do. Most
 * cases are tables of inputs with expected answers, so a failing row reports its own text. The
 * RouteToMain fixture builds a visible main window first, while the plain tests build none or a
 * hidden one, which is how the no-window cases of show_main_window and route_to_main_window are
 * checked.
 */
#include "site/site_urls.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "config/identity.hpp"
#include "site/window_actions.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::site {
namespace {

using testing::make_fake_app;

using testing::kSite;

// A case text that does not parse fails the test but still yields the site's base URL. The loop
// goes on, so a bad row is reported instead of stopping the run.
Url url(const std::string& text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(site_base_url());
}

// Upper-cases the host byte by byte; the unsigned char cast keeps toupper defined for bytes above
// 127. For example, "a.b" gives "A.B".
std::string shouted(std::string_view host) {
  std::string text(host);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Replaces the host's first character with its percent escape, so host "abc" gives "%61bc".
// snprintf writes the three escape characters and the terminator into the four-byte buffer. The
// host must not be empty, since front() is read.
std::string first_letter_escaped(std::string_view host) {
  char escape[4];
  std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(host.front()));
  return escape + std::string(host.substr(1));
}

// The base URL serializes with a trailing slash, while the origin has none; both begin with kSite.
TEST(SiteUrls, BaseUrlAndOrigin) {
  EXPECT_EQ(site_base_url().serialize(), kSite + "/");
  EXPECT_EQ(site_origin(), kSite);
}

// is_site_url compares scheme, host and port together. An explicit default port 443 still matches,
// but port 8443, plain http or a subdomain does not.
TEST(SiteUrls, SameOriginNeedsSchemeHostAndPort) {
  struct Case {
    std::string url;
    bool site;
  } cases[] = {
      {kSite + "/app/x?y#z", true},
      {"https://" + std::string(config::site_host()) + ":443/login", true},
      {"https://" + std::string(config::site_host()) + ":8443/", false},
      {"http://" + std::string(config::site_host()) + "/", false},
      {"https://extra." + std::string(config::site_host()) + "/", false},
      {"https://example.com/", false},
      // the host as URLs write it: escapes, capitals and full-width letters read alike; a
      // final dot or a user name in front does not make another host the site
      {"https://" + shouted(config::site_host()) + "/", true},
      {"https://" + first_letter_escaped(config::site_host()) + "/", true},
      {"https://" + std::string(config::site_host()) + "./", false},
      {"https://" + std::string(config::site_host()) + "@evil.example/", false},
      {"https://evil.example\\@" + std::string(config::site_host()) + "/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_site_url(url(c.url)), c.site) << c.url;
}

// A blob URL counts only when the origin written after "blob:" is exactly the site's. An opaque
// "null" origin or no origin fails, and so does a site URL whose path merely contains "blob:".
TEST(SiteUrls, ABlobIsTheSitesWhenItsOriginIs) {
  const std::string host(config::site_host());
  struct Case {
    std::string url;
    bool site;
  } cases[] = {
      {"blob:" + kSite + "/5f1c-22", true},
      {"blob:https://" + host + ":443/5f1c", true},
      {"blob:https://" + host + ":8443/5f1c", false},
      {"blob:http://" + host + "/5f1c", false},
      {"blob:https://player.example.com/5f1c", false},
      {"blob:null/5f1c", false},
      {"blob:5f1c", false},
      {kSite + "/blob:" + kSite + "/5f1c", false},  // not a blob at all
  };
  for (const auto& c : cases) EXPECT_EQ(is_site_blob_url(url(c.url)), c.site) << c.url;
}

// URLs with schemes outside tel, http, https and mailto are dropped silently, the app's own scheme
// included. The accepted ones reach the system in call order, with their text unchanged.
TEST(SiteUrls, OpenExternalOnlyHandsOnKnownSchemes) {
  auto app = make_fake_app();
  for (auto text : {"ftp://h/x", "file:///etc/passwd", "tolvarenveyla://open?path=/app",
                    "javascript:alert(1)"}) {
    open_external(*app, url(text));
  }
  EXPECT_TRUE(app->opened_urls().empty());
  for (auto text : {"mailto:a@b.c", "tel:+15551234", "http://h/", "https://h/x"}) {
    open_external(*app, url(text));
  }
  EXPECT_EQ(app->opened_urls(), (std::vector<std::string>{"mailto:a@b.c", "tel:+15551234",
                                                          "http://h/", "https://h/x"}));
}

// Without a main window, show_main_window returns nullptr and asks nothing. Once a hidden one
// exists, the fake records its requests in the order unminimize, show, set_focus.
TEST(SiteUrls, ShowMainWindowBringsItForwardInOrder) {
  auto app = make_fake_app();
  EXPECT_EQ(show_main_window(*app), nullptr);
  (void)app->build_window(
      {.label = "main", .content = shell::LocalPage{"index.html"}, .visible = false});
  EXPECT_NE(show_main_window(*app), nullptr);
  EXPECT_EQ(app->fake_window("main")->requests(),
            (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

// Free pages are the start page, /app, /login, /staff and an app's root, posts list, video-tips
// page or calendar, with or without /staff in front; the empty path is free too. Deeper pages,
// other sections, doubled slashes and different letter case are not free.
TEST(SiteUrls, FreeMainPages) {
  struct Case {
    std::string_view path;
    bool free;
  } cases[] = {
      {"/", true},
      {"", true},
      {"/app", true},
      {"/login", true},
      {"/staff", true},
      {"/app/", true},
      {"/app/x", true},
      {"/staff/app/x", true},
      {"/app/x/posts", true},
      {"/app/x/video-tips/", true},
      {"/staff/app/x/calendar", true},
      {"/app/x/posts/1", false},
      {"/app/x/settings", false},
      {"/staff/x", false},
      {"/app//x", false},
      {"/App", false},
      {"/apps/x", false},
      {"/desktop", false},
      {"/app/x/Posts", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_free_main_page(c.path), c.free) << c.path;
}

// Each test sets the URL the fake main window reports, then routes target, which is a site page.
class RouteToMain : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)app->build_window({.label = "main", .content = shell::LocalPage{"index.html"}});
  }
  std::shared_ptr<testing::FakeWindow> main() { return app->fake_window("main"); }
  std::unique_ptr<testing::FakeApp> app = make_fake_app();
  Url target = url(kSite + "/app/x/media");
};

// Free site pages and a non-site page such as the bundled start page all let the main window
// navigate, and nothing goes to the browser.
TEST_F(RouteToMain, NavigatesFromFreePagesAndTheStartPage) {
  for (auto path : {"/app/x/posts", "/staff/app/x", "/login", "/"}) {
    main()->set_url(url(kSite + path));
    route_to_main_window(*app, target, false);
    EXPECT_EQ(main()->requests().back(), "navigate " + target.serialize()) << path;
  }
  main()->set_url(url("veyla://localhost/index.html"));
  route_to_main_window(*app, target, false);
  EXPECT_EQ(main()->requests().back(), "navigate " + target.serialize());
  EXPECT_TRUE(app->opened_urls().empty());
}

// Each busy page, and a window whose URL can't be read, sends target to the system browser
// instead: four calls in all. The main window receives no request, not even to show.
TEST_F(RouteToMain, BusyPagesSendTheUrlToTheBrowser) {
  for (auto path : {"/app/x/posts/1", "/app/x/settings", "/staff/x"}) {
    main()->set_url(url(kSite + path));
    route_to_main_window(*app, target, false);
  }
  main()->set_url(std::nullopt);  // unreadable URL
  route_to_main_window(*app, target, false);
  EXPECT_EQ(app->opened_urls().size(), 4u);
  EXPECT_TRUE(main()->requests().empty());
}

// force skips the busy check, but a target outside the site is dropped before the main window is
// looked up. The last request therefore stays the earlier navigation.
TEST_F(RouteToMain, ForceNavigatesAnywayButNeverToAnotherSite) {
  main()->set_url(url(kSite + "/app/x/settings"));
  route_to_main_window(*app, target, true);
  EXPECT_EQ(main()->requests().back(), "navigate " + target.serialize());

  route_to_main_window(*app, url("https://elsewhere.example/app"), true);
  EXPECT_EQ(main()->requests().back(), "navigate " + target.serialize());
  EXPECT_TRUE(app->opened_urls().empty());
}

// With no main window, even a forced site URL is neither navigated to nor opened externally.
TEST(SiteUrls, RoutingWithoutMainWindowDoesNothing) {
  auto app = make_fake_app();
  route_to_main_window(*app, url(kSite + "/app"), true);
  EXPECT_TRUE(app->opened_urls().empty());
}

// The expected script works as follows. When the page's origin is o and its path lies under an app
// segment, optionally after /staff, it keeps that app's root unless the segment is one of the
// listed names; otherwise it uses /app/go. It then appends the path before any '#' and the hash.
// For example, on o/app/abc/posts with "settings/app#dev-in" the script goes to
// o/app/abc/settings/app#dev-in.
TEST(BundlePageScript, TextAndQuoting) {
  EXPECT_EQ(
      bundle_page_script("https://o.example", "settings/app#dev-in"),
      "(function(o,p){var m=location.origin===o&&location.pathname.match(/"
      "^(\\/(?:staff\\/)?app\\/([A-Za-z0-9_-]+))(?:\\/|$)/),r=['go','team','notify','join',"
      "'request-access','logout'];var b=m&&r.indexOf(m[2])<0?m[1]:'/app/go';var h=p.indexOf('#');"
      "var path=h<0?p:p.slice(0,h),hash=h<0?'':p.slice(h);location.href=o+b+(path?'/"
      "'+path:'')+hash})(\"https://o.example\",\"settings/app#dev-in\")");

  struct Case {
    std::string path;
    std::string quoted;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"tab\there", R"("tab\there")"},
      {"bell\x07", R"("bell\u{7}")"},
      {"it's é", "\"it's é\""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(bundle_page_script("o", c.path).ends_with("(\"o\"," + c.quoted + ")")) << c.path;
  }
}

// open_bundle_page evaluates one script in the given window, built for the site's own origin.
TEST(BundlePageScript, RunsInTheGivenWindowWithTheSiteOrigin) {
  auto app = make_fake_app();
  auto window = *app->build_window({.label = "main", .content = shell::LocalPage{"index.html"}});
  open_bundle_page(*window, "");
  EXPECT_EQ(app->fake_window("main")->scripts(),
            (std::vector<std::string>{bundle_page_script(kSite, "")}));
}

}  // namespace
}  // namespace veyla::site
