#include "common/url.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace veyla {

void PrintTo(const Url& url, std::ostream* out) { *out << url.serialize(); }

namespace {

using namespace std::string_view_literals;

Url must_parse(std::string_view text) {
  const std::optional<Url> url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url.value_or(Url{});
}

TEST(UrlTest, SerialisesTheNormalisedHref) {
  const struct {
    std::string_view text;
    std::string_view href;
  } cases[] = {
      {"https://h", "https://h/"},
      {"HTTPS://App.Example.COM/Path/To?Q=A#F", "https://app.example.com/Path/To?Q=A#F"},
      {"https://h:443/x", "https://h/x"},
      {"https://h:8443/x", "https://h:8443/x"},
      {"http://h:80", "http://h/"},
      {"http://h:443/", "http://h:443/"},
      {"ws://h:80/", "ws://h/"},
      {"wss://h:443/", "wss://h/"},
      {"ftp://h:21/", "ftp://h/"},
      {"https://h:/x", "https://h/x"},
      {"https://u:p@h/x", "https://u:p@h/x"},
      {"https://[::1]:8080/x", "https://[::1]:8080/x"},
      {"https://%61pp.example.com/", "https://app.example.com/"},
      {"https://%61pp.example.com/", "https://app.example.com/"},
      {"https://h/a/./b/../c", "https://h/a/c"},
      {"https://h/p?x=a\\b#c\\d", "https://h/p?x=a\\b#c\\d"},
      {"file:///tmp/x", "file:///tmp/x"},
      // surrounding controls and spaces, and tabs and line breaks anywhere, are dropped
      {" \t\x01https://h/x\n ", "https://h/x"},
      {"ht\ttps://h/a\nb\r", "https://h/ab"},
      // non-special schemes keep everything but the scheme's case
      {"tolvarenveyla://x?path=/app", "tolvarenveyla://x?path=/app"},
      {"TolvarenVeyla://Host/Path?path=%2Fapp", "tolvarenveyla://Host/Path?path=%2Fapp"},
      {"tolvarenveyla:?msg=hi", "tolvarenveyla:?msg=hi"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"tel:+1", "tel:+1"},
      {"about:blank", "about:blank"},
      {"data:text/plain,hi", "data:text/plain,hi"},
      {"blob:https://h/uuid", "blob:https://h/uuid"},
      // a "%" that starts no escape stays as written, as browsers keep it
      {"https://h/app/x?q=100%", "https://h/app/x?q=100%"},
      {"https://h/app/50%off", "https://h/app/50%off"},
      {"https://h/app#100%", "https://h/app#100%"},
      {"https://h/?q=%zz&r=%2", "https://h/?q=%zz&r=%2"},
      {"https://h/%", "https://h/%"},
      {"https://u%@h/", "https://u%@h/"},
      {"https://h/%25%zz%2525", "https://h/%25%zz%2525"},
      {"mailto:100%@b.c", "mailto:100%@b.c"},
      {"data:text/plain,100%", "data:text/plain,100%"},
      {"tolvarenveyla://x?msg=100%", "tolvarenveyla://x?msg=100%"},
      {"https://h/%2e%2e/100%/../x", "https://h/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must_parse(c.text).serialize(), c.href) << c.text;
  }
}

TEST(UrlTest, AStrayPercentSignReachesEveryPartUnchanged) {
  const Url url = must_parse("https://u%v@h/50%off?q=100%#top%");
  EXPECT_EQ(url.host(), "h");
  EXPECT_EQ(url.path(), "/50%off");
  EXPECT_EQ(url.query(), "q=100%");
  EXPECT_EQ(url.fragment(), "top%");
  EXPECT_EQ(url.query_pairs(), (Url::QueryPairs{{"q", "100%"}}));
}

// What a URL writes out reads back as the same URL.
TEST(UrlTest, SerialisingIsStable) {
  const std::string_view texts[] = {
      "https://h/app/x?q=100%",
      "https://h/%%34%31",
      "https://h/%4%31",
      "https://h/%%32%35",
      "x:/.//a",
      "x:/a/..//b",
      "tolvarenveyla://a%2525/",
      "tolvarenveyla://A%41/p",
  };
  for (const std::string_view text : texts) {
    const Url url = must_parse(text);
    EXPECT_EQ(must_parse(url.serialize()), url) << text << " -> " << url.serialize();
  }
}

TEST(UrlTest, RefusesWhatIsNoAbsoluteUrl) {
  const std::string_view refused[] = {
      // relative references and broken ports
      "",
      "   ",
      "/app",
      "x",
      "app/x",
      "//h/x",
      "?q=1",
      "https://h:65536/",
      "https://h:99999/",
      "https://h:44a/",
      // special URLs need a host
      "https://",
      "https:///x",
      "http://:80/",
      // a host that decodes to a delimiter would read differently once written out again
      "https://good.example%2f.evil/",
      "https://good.example%3a8443/",
      "https://a%20b/",
      "https://a<b/",
      "https://[fe80::1%25eth0]/",
      // a host holding a "%" that starts no escape, which browsers refuse as well
      "https://h%zz.example/",
      "https://h%/",
      "https://%/",
      // GLib reads C strings, so whatever follows a NUL would go unseen
      "https://good.example\0.evil/"sv,
  };
  for (const std::string_view text : refused) {
    EXPECT_FALSE(Url::parse(text).has_value()) << text;
  }
  EXPECT_FALSE(must_parse("https://h/").join("//good.example\0.evil/"sv).has_value());
}

TEST(UrlTest, ExposesTheParts) {
  const Url url = must_parse("HTTPS://App.Example.com:8443/a%20b?c=1#frag");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "app.example.com");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.port_or_default(), 8443);
  EXPECT_EQ(url.path(), "/a%20b");
  EXPECT_EQ(url.query(), "c=1");
  EXPECT_EQ(url.fragment(), "frag");

  const Url plain = must_parse("https://h");
  EXPECT_EQ(plain.port(), std::nullopt);
  EXPECT_EQ(plain.port_or_default(), 443);
  EXPECT_EQ(plain.query(), std::nullopt);
  EXPECT_EQ(plain.fragment(), std::nullopt);

  const Url link = must_parse("tolvarenveyla://x?path=/app");
  EXPECT_EQ(link.host(), "x");
  EXPECT_EQ(link.path(), "");
  EXPECT_EQ(link.port_or_default(), std::nullopt);

  const Url blank = must_parse("about:blank");
  EXPECT_EQ(blank.host(), std::nullopt);
  EXPECT_EQ(blank.path(), "blank");
}

TEST(UrlTest, ABackslashInASpecialUrlIsASlash) {
  const Url url = must_parse("https://evil.example\\@app.example.com/");
  EXPECT_EQ(url.host(), "evil.example");
  EXPECT_EQ(url.path(), "/@app.example.com/");
}

TEST(UrlTest, EqualityFollowsNormalisation) {
  EXPECT_EQ(must_parse("https://H:443"), must_parse("https://h/"));
  EXPECT_NE(must_parse("https://h:8443/"), must_parse("https://h/"));
  EXPECT_NE(must_parse("http://h/"), must_parse("https://h/"));
}

TEST(UrlTest, DefaultPorts) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("ws"), 80);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("tolvarenveyla"), std::nullopt);
}

TEST(UrlTest, QueryPairsAreFormDecodedInOrder) {
  using Pairs = Url::QueryPairs;
  const struct {
    std::string_view url;
    Pairs pairs;
  } cases[] = {
      {"https://h/", {}},
      {"https://h/?", {}},
      {"https://h/?a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"tolvarenveyla://x?msg=a+b%26c", {{"msg", "a b&c"}}},
      {"tolvarenveyla://x?path=/app&path=/app/x", {{"path", "/app"}, {"path", "/app/x"}}},
      {"https://h/?&&a=1&&b&=c&", {{"a", "1"}, {"b", ""}, {"", "c"}}},
      {"https://h/?a=b=c", {{"a", "b=c"}}},
      {"https://h/?a%2Bb=c+d%2B", {{"a+b", "c d+"}}},
      {"https://h/?x=%C3%A9%e2%82%ac", {{"x", "\u00E9\u20AC"}}},
      {"https://h/?x=%FF&y=%E2%82", {{"x", "\uFFFD"}, {"y", "\uFFFD"}}},
      {"https://h/?x=%2Fapp%3Fx#path=/ignored", {{"x", "/app?x"}}},
      {"https://h/?q=100%&r=%zz%41", {{"q", "100%"}, {"r", "%zzA"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must_parse(c.url).query_pairs(), c.pairs) << c.url;
  }
}

TEST(UrlTest, FormEncodeKeepsOnlyTheSafeBytes) {
  EXPECT_EQ(form_encode("a b&c"), "a+b%26c");
  EXPECT_EQ(form_encode("AZaz09*-._"), "AZaz09*-._");
  EXPECT_EQ(form_encode("~!'()/?=+%#"), "%7E%21%27%28%29%2F%3F%3D%2B%25%23");
  EXPECT_EQ(form_encode("\u00E9\n"), "%C3%A9%0A");
  EXPECT_EQ(form_encode(""), "");
}

TEST(UrlTest, FormDecodeLeavesStrayPercentSigns) {
  EXPECT_EQ(form_decode("100%+sure%2"), "100% sure%2");
  EXPECT_EQ(form_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(form_decode(form_encode("a b&c=\u00E9~")), "a b&c=\u00E9~");
}

TEST(UrlTest, JoinResolvesAgainstTheBase) {
  const struct {
    std::string_view base;
    std::string_view reference;
    std::string_view href;
  } cases[] = {
      {"https://h", "/app/x", "https://h/app/x"},
      {"https://h/", "/app/x", "https://h/app/x"},
      {"https://h/desktop?a=1#f", "/app", "https://h/app"},
      {"https://h/a/b", "c", "https://h/a/c"},
      {"https://h/a/b", "../c", "https://h/c"},
      {"https://h/a/b", "?q=1", "https://h/a/b?q=1"},
      {"https://h/a/b", "#top", "https://h/a/b#top"},
      {"https://h/a/b", "//other:443/x", "https://other/x"},
      {"https://h/a/b", "HTTP://Other:80", "http://other/"},
      {"https://h/a/b", "\\app\\x", "https://h/app/x"},
      {"https://h:8443/", " /app ", "https://h:8443/app"},
      {"https://h/app/50%off", "x?q=100%", "https://h/app/x?q=100%"},
      {"https://h/a%zz/b?q=1%", "c#5%", "https://h/a%zz/c#5%"},
      {"https://h/a/b", "../100%/c", "https://h/100%/c"},
      {"x:/.//a", "b", "x:/.//b"},
  };
  for (const auto& c : cases) {
    const std::optional<Url> joined = must_parse(c.base).join(c.reference);
    ASSERT_TRUE(joined.has_value()) << c.base << " + " << c.reference;
    EXPECT_EQ(joined->serialize(), c.href) << c.base << " + " << c.reference;
  }
  EXPECT_FALSE(must_parse("https://h/").join("https://h:70000/").has_value());
}

TEST(UrlTest, AppendQueryPairFormEncodes) {
  const struct {
    std::string_view url;
    std::string_view value;
    std::string_view href;
  } cases[] = {
      {"https://h/app", "a b&c", "https://h/app?msg=a+b%26c"},
      {"https://h/app", "", "https://h/app?msg="},
      {"https://h/app?", "x", "https://h/app?msg=x"},
      {"https://h/app?x=1", "y", "https://h/app?x=1&msg=y"},
      {"https://h/app#f", "x", "https://h/app?msg=x#f"},
  };
  for (const auto& c : cases) {
    Url url = must_parse(c.url);
    url.append_query_pair("msg", c.value);
    EXPECT_EQ(url.serialize(), c.href) << c.url;
  }
}

}  // namespace
}  // namespace veyla
