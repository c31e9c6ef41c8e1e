/*
 * Tests the access rules by table. glob_matches and UrlPattern are checked directly.
 * check_command_access is checked on hand-built tables and on the program's own table from
 * config::build_access_table. sender_caller is checked for its stale-page refusal. The
 * ProgramAccess fixture calls with equal window and web-view labels and local_page false, so the
 * page URL alone decides whether the page part of a grant matches.
 */
#include "shell/access.hpp"

#include <gtest/gtest.h>

#include "config/access_table.hpp"
#include "config/identity.hpp"

namespace veyla::shell {
namespace {

using config::site_host;

TEST(GlobMatches, StarAndQuestionMarkAreTheOnlyWildcards) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    bool matches;
  };
  // Matching is case-sensitive and must cover the whole text; an empty pattern matches only empty
  // text, and consecutive stars act as one.
  const std::vector<Case> cases = {
      {"main", "main", true},      {"main", "main2", false},
      {"main", "mai", false},      {"main", "Main", false},
      {"main", "", false},         {"", "", true},
      {"", "main", false},         {"*", "", true},
      {"*", "orvet-sound", true},  {"m*", "main", true},
      {"*n", "main", true},        {"*-sound", "orvet-sound", true},
      {"*-sound", "orvet", false}, {"m?in", "main", true},
      {"m?in", "min", false},      {"a*b*c", "axbybc", true},
      {"a*b*c", "axbycx", false},  {"**", "x", true},
      {"/app/*", "/app/", true},   {"/app/*", "/app", false},
      {"/*/x", "/a/b/x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(UrlPattern, MatchesSchemeHostAndPortExactlyAndThePathAsAGlob) {
  struct Case {
    std::string_view pattern;
    std::string_view url;
    bool matches;
  };
  // Host case doesn't matter, as "SITE.example" shows, but a subdomain or a longer host with the
  // same prefix doesn't match; the URL's query and fragment never matter.
  const std::vector<Case> cases = {
      {"https://site.example/*", "https://site.example/", true},
      {"https://site.example/*", "https://site.example:443/a/b?c=d#e", true},
      {"https://site.example/*", "https://SITE.example/x", true},
      {"https://site.example/*", "https://site.example:8443/", false},
      {"https://site.example/*", "http://site.example/", false},
      {"https://site.example/*", "https://www.site.example/", false},
      {"https://site.example/*", "https://site.example.evil/", false},
      {"https://site.example", "https://site.example/any/path", true},
      {"https://site.example/", "https://site.example/any/path", true},
      {"https://site.example:443/*", "https://site.example/x", true},
      {"https://site.example/app/*", "https://site.example/app/x?y", true},
      {"https://site.example/app/*", "https://site.example/login", false},
      {"http://127.0.0.1:8795/*", "http://127.0.0.1:8795/a?b#c", true},
      {"http://127.0.0.1:8795/*", "http://127.0.0.1/", false},
      {"http://127.0.0.1:8795/*", "http://127.0.0.1:8796/", false},
      {"http://127.0.0.1:8795/*", "http://localhost:8795/", false},
  };
  // Each pattern must parse and keep its text exactly as written.
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->text(), c.pattern);
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " ~ " << c.url;
  }
}

TEST(UrlPattern, RefusesWhatItCannotMatchAsWritten) {
  // Each text lacks a host or names a query or fragment, so parse gives nullopt.
  for (auto text : {"", "/relative/*", "site.example", "https://site.example/*?q=1",
                    "https://site.example/*#part", "mailto:someone@site.example"}) {
    EXPECT_FALSE(UrlPattern::parse(text)) << text;
  }
}

// The program's own table, as the shell checks it.
class ProgramAccess : public ::testing::Test {
 protected:
  // gtest builds a fresh fixture for each test, so no test sees another's table.
  AccessTable table = config::build_access_table(config::build_manifests());

  std::expected<void, std::string> call(std::string_view key, std::string window,
                                        std::string_view page) {
    // local_page is false, so only remote grants can admit these calls.
    return check_command_access(table, key, {window, window, false, Url::parse(page)});
  }
  // The rest is appended right after the host, so a rest beginning with ':' sets a port.
  std::string site(std::string_view rest = "/app/x") {
    return "https://" + std::string(site_host()) + std::string(rest);
  }
};

TEST_F(ProgramAccess, MainWindowPagesOfTheSiteAndTheLocalOriginsMayCall) {
  // The site with its default port given explicitly is admitted, as are ports 8795 and 8801 under
  // both loopback names.
  for (const auto& page :
       {site(), site(":443/staff/app/x?q=1#top"), std::string("http://localhost:8795/"),
        std::string("http://localhost:8795/any/path?with=query#and-fragment"),
        std::string("http://127.0.0.1:8795/x"), std::string("http://127.0.0.1:8801/a/b?c#d"),
        std::string("http://localhost:8801/")}) {
    EXPECT_TRUE(call("power_hold", "main", page)) << page;
  }
  // A local page with no URL is admitted for the main window.
  EXPECT_TRUE(check_command_access(table, "power_hold", {"main", "main", true, std::nullopt}));
  // Reading the inner size is granted, while the window setters tested below are refused.
  EXPECT_TRUE(call("plugin:window|inner_size", "main", site()));
}

TEST_F(ProgramAccess, OtherWindowsAndOtherOriginsAreRefused) {
  // Labels that differ only in case or by a suffix are refused, as is the empty label, from every
  // page, local ones included.
  for (auto window : {"kestrow", "orvet", "nimbrel", "orvet-sound", "out-audience", "out-stage",
                      "media", "Main", "main2", ""}) {
    for (const auto& page : {site(), std::string("http://127.0.0.1:8796/setup"),
                             std::string("http://127.0.0.1:8795/")}) {
      EXPECT_FALSE(call("power_hold", window, page)) << window << " " << page;
    }
    EXPECT_FALSE(check_command_access(table, "power_hold", {window, window, true, std::nullopt}))
        << window;
  }
  // The same host on another port or scheme, a subdomain, other loopback ports, and https on a
  // local port are each refused for main.
  for (const auto& page :
       {std::string("http://127.0.0.1:8796/setup"), site(":8443/app/x"),
        "http://" + std::string(site_host()) + "/", "https://www." + std::string(site_host()) + "/",
        std::string("http://127.0.0.1:8800/"), std::string("https://localhost:8795/"),
        std::string("https://elsewhere.example/")}) {
    EXPECT_FALSE(call("power_hold", "main", page)) << page;
  }
  // With local_page false and no URL, no grant matches: a local grant needs local_page, and a
  // remote one needs a URL.
  EXPECT_FALSE(check_command_access(table, "power_hold", {"main", "main", false, std::nullopt}));
}

TEST_F(ProgramAccess, PluginCommandsWindowSettersAndUnknownNamesAreRefusedByName) {
  // Keys are case-sensitive, the empty key is just an unknown key, and every refusal carries the
  // same message with the key inserted.
  for (auto key : {"plugin:window|set_title", "plugin:window|close", "plugin:window|set_size",
                   "plugin:window|hide", "plugin:deep-link|get_current", "plugin:updater|check",
                   "plugin:opener|open_url", "plugin:dialog|message", "plugin:notification|notify",
                   "plugin:start-at-login|enable", "plugin:window-state|save_window_state",
                   "plugin:single-instance|anything", "kestrow_shutdown", "POWER_HOLD", ""}) {
    auto result = call(key, "main", site());
    ASSERT_FALSE(result) << key;
    EXPECT_EQ(result.error(), "Command " + std::string(key) + " not allowed by ACL");
  }
}

TEST(CheckCommandAccess, ADeniedKeyIsRefusedEvenWhenGranted) {
  // One grant, for local pages of window "main"; key "b" is both allowed and denied.
  const CommandGrant local{std::nullopt, {"main"}, {}};
  AccessTable table;
  table.allowed["a"] = {local};
  table.allowed["b"] = {local};
  table.denied["b"] = {local};
  const Caller caller{"main", "main", true, std::nullopt};

  EXPECT_TRUE(check_command_access(table, "a", caller));
  auto refused = check_command_access(table, "b", caller);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Command b not allowed by ACL");
}

TEST(CheckCommandAccess, AWebViewPatternAlsoAdmitsTheCaller) {
  AccessTable table;
  // A grant admits a caller whose window or web-view label matches, so "tools" gets in only
  // through "panel-left".
  table.allowed["a"] = {{std::nullopt, {"main"}, {"panel-*"}}};

  EXPECT_TRUE(check_command_access(table, "a", {"tools", "panel-left", true, std::nullopt}));
  EXPECT_FALSE(check_command_access(table, "a", {"tools", "tools", true, std::nullopt}));
}

// The call is judged by the page that sent it; the page shown when it is handled only tells
// whether the sender is still there.
TEST(SenderCaller, IsThePageThatSentTheCallWhileTheWindowStillShowsItsOrigin) {
  const std::string gone = "the page that made the call has gone";
  struct Case {
    std::optional<std::string> sender;
    std::optional<std::string> shown;
    std::expected<bool, std::string> local_page;  // the caller's, or the refusal
  };
  const std::vector<Case> cases = {
      {"https://site.example/app/a", "https://site.example/app/b?c#d", false},
      {"https://site.example:443/app/a", "https://SITE.example/", false},
      {"veyla://localhost/index.html", "veyla://localhost/other.html", true},
      {"http://127.0.0.1:8795/a", "http://127.0.0.1:8795/b", false},
      {"veyla://localhost/index.html", "https://site.example/desktop", std::unexpected(gone)},
      {"https://site.example/app/a", "veyla://localhost/index.html", std::unexpected(gone)},
      {"http://127.0.0.1:8795/a", "http://localhost:8795/a", std::unexpected(gone)},
      {"http://127.0.0.1:8795/a", "http://127.0.0.1:8801/a", std::unexpected(gone)},
      {"http://site.example/", "https://site.example/", std::unexpected(gone)},
      {"https://site.example/", "https://www.site.example/", std::unexpected(gone)},
      {"https://site.example/", std::nullopt, std::unexpected(gone)},
      {std::nullopt, "https://site.example/",
       std::unexpected("the address of the page that made the call cannot be read")},
  };
  for (const auto& c : cases) {
    // An absent text becomes nullopt, as an unreadable or missing URL would be.
    const auto url = [](const std::optional<std::string>& text) {
      return text ? Url::parse(*text) : std::nullopt;
    };
    const auto sender = url(c.sender);
    auto caller = sender_caller("main", sender, url(c.shown));
    const auto label = c.sender.value_or("none") + " in " + c.shown.value_or("none");
    ASSERT_EQ(caller.has_value(), c.local_page.has_value()) << label;
    if (!caller) {
      EXPECT_EQ(caller.error(), c.local_page.error()) << label;
      continue;
    }
    EXPECT_EQ(caller->window_label, "main") << label;
    EXPECT_EQ(caller->webview_label, "main") << label;
    EXPECT_EQ(caller->local_page, *c.local_page) << label;
    // page_url is the sender's URL, not the shown page's, even when their paths differ.
    EXPECT_EQ(caller->page_url, sender) << label;
  }
}

}  // namespace
}  // namespace veyla::shell
