/*
 * Tests deep-link handling against a fake app with a hidden main window, recording the navigate
 * requests that window receives. The cases cover which paths is_safe_app_path accepts and how a
 * permitted link's path and msg become the opened page. They also check that refused paths still
 * show the window but leave the reload flag set, that other schemes touch nothing, and that an
 * event payload is handled all or nothing.
 */
#include "main/deep_links.hpp"

#include <gtest/gtest.h>

#include "site/deep_link_page.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::program {
namespace {

using testing::kSite;

class DeepLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)app->build_window(
        {.label = "main", .content = shell::LocalPage{"index.html"}, .visible = false});
  }
  std::shared_ptr<testing::FakeWindow> main() { return app->fake_window("main"); }
  std::vector<std::string> navigations() {
    std::vector<std::string> seen;
    for (const auto& request : main()->requests()) {
      // Only "navigate " requests count, and the substring drops that nine-character prefix.
      if (request.starts_with("navigate ")) seen.push_back(request.substr(9));
    }
    return seen;
  }
  void open(const std::string& link) { open_deep_link(*app, *Url::parse(link), reload_pending); }

  std::unique_ptr<testing::FakeApp> app = testing::make_fake_app();
  // It starts true so that each test can tell whether opening a page cleared it.
  std::atomic<bool> reload_pending{true};
};

TEST_F(DeepLinks, SafeAppPaths) {
  struct Case {
    std::string_view path;
    bool safe;
  } cases[] = {
      {"/app", true},
      {"/app/x/posts", true},
      {"/staff/team/1", true},
      {"/app/a_b-C9", true},
      {"/app/", true},
      {"/staff/", true},
      {"/app?x", false},
      {"/app/../x", false},
      {"//x", false},
      {"/apps", false},
      {"/stafff/x", false},
      {"/staff", false},
      {"/app/caf\u00e9", false},
      {"/app/a b", false},
      {"app/x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(site::is_safe_app_path(c.path), c.safe) << c.path;
}

TEST_F(DeepLinks, OpensThePermittedPage) {
  // An uppercase scheme is accepted, the host and its path are ignored, and an encoded path is
  // decoded.
  open("TOLVARENVEYLA://anything/at/all?path=/app/x/posts");
  open("tolvarenveyla:?path=%2Fapp");
  // When path repeats, the last value wins. msg is carried into the page's query still encoded,
  // even when it is empty.
  open("tolvarenveyla://x?path=/app/a&path=/app/b");
  open("tolvarenveyla://x?path=/app/x&msg=Hello+world+%26+more&other=1");
  open("tolvarenveyla://x?path=/app/x&msg=");
  EXPECT_EQ(navigations(), (std::vector<std::string>{
                               kSite + "/app/x/posts", kSite + "/app", kSite + "/app/b",
                               kSite + "/app/x?msg=Hello+world+%26+more", kSite + "/app/x?msg="}));
  EXPECT_FALSE(reload_pending);
  EXPECT_TRUE(main()->visible());
}

TEST_F(DeepLinks, RefusedPathsStillShowTheMainWindow) {
  // A missing path, a path outside the accepted prefixes, an encoded "?" or "..", and a
  // protocol-relative path are all refused.
  for (auto link : {"tolvarenveyla://x", "tolvarenveyla://x?msg=hi", "tolvarenveyla://x?path=/apps",
                    "tolvarenveyla://x?path=/app%3Fx", "tolvarenveyla://x?path=/app/..%2Fx",
                    "tolvarenveyla://x?path=//evil.example/app"}) {
    open(link);
  }
  EXPECT_TRUE(navigations().empty());
  EXPECT_TRUE(main()->visible());
  EXPECT_TRUE(reload_pending);
}

TEST_F(DeepLinks, OtherSchemesAreIgnoredEntirely) {
  // Not even the window is shown, so its request log stays empty.
  open("https://evil.example/?path=/app");
  EXPECT_TRUE(main()->requests().empty());
}

TEST_F(DeepLinks, EventPayloadIsAllOrNothing) {
  // A text that is not a URL, a non-string element, or a bare string instead of an array each
  // makes the whole payload rejected.
  on_deep_link_urls(*app, {"tolvarenveyla://x?path=/app", "not a url"}, reload_pending);
  on_deep_link_urls(*app, {"tolvarenveyla://x?path=/app", 3}, reload_pending);
  on_deep_link_urls(*app, "tolvarenveyla://x?path=/app", reload_pending);
  EXPECT_TRUE(navigations().empty());
  // Surrounding spaces are trimmed, and links with different hosts are each opened in order.
  on_deep_link_urls(*app, {" tolvarenveyla://x?path=/app/a ", "tolvarenveyla://y?path=/app/b"},
                    reload_pending);
  EXPECT_EQ(navigations(), (std::vector<std::string>{kSite + "/app/a", kSite + "/app/b"}));
}

TEST_F(DeepLinks, NothingHappensWithoutAMainWindow) {
  auto bare = testing::make_fake_app();
  // Without a main window the function returns before it touches the reload flag.
  open_deep_link(*bare, *Url::parse("tolvarenveyla://x?path=/app"), reload_pending);
  EXPECT_TRUE(reload_pending);
}

}  // namespace
}  // namespace veyla::program
