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

// Special URLs need no "//": the slashes and backslashes after the scheme are all skipped.
TEST(UrlTest, SpecialSchemesReadTheirAuthorityWithoutDoubleSlash) {
  const struct {
    std::string_view text;
    std::string_view href;
  } cases[] = {
      {"https:example.com/", "https://example.com/"},
      {"http:/x", "http://x/"},
      {"https:///x", "https://x/"},
      {"http://///h/p", "http://h/p"},
      {"https:\\\\h\\p", "https://h/p"},
      {"ws:h", "ws://h/"},
      // other schemes keep what they have
      {"x:/h/p", "x:/h/p"},
      {"x:h/p", "x:h/p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must_parse(c.text).serialize(), c.href) << c.text;
  }
}

// Only the last "@" ends the user information; the earlier ones and a second ":" belong to it.
TEST(UrlTest, UserInformationTakesEveryAtSignButTheLast) {
  const struct {
    std::string_view text;
    std::string_view href;
    std::string_view host;
  } cases[] = {
      {"https://a@b@c/", "https://a%40b@c/", "c"},
      {"https://evil.example@good.example@app.example.com/",
       "https://evil.example%40good.example@app.example.com/", "app.example.com"},
      {"https://a:b@c:d@host/", "https://a:b%40c%3Ad@host/", "host"},
      {"https://u:p:q@h/", "https://u:p%3Aq@h/", "h"},
      {"https://@h/", "https://h/", "h"},
      {"https://:@h/", "https://h/", "h"},
      {"https://u:@h/", "https://u@h/", "h"},
      {"https://:p@h/", "https://:p@h/", "h"},
      {"https://a b;c=[d]@h/", "https://a%20b%3Bc%3D%5Bd%5D@h/", "h"},
  };
  for (const auto& c : cases) {
    const Url url = must_parse(c.text);
    EXPECT_EQ(url.serialize(), c.href) << c.text;
    EXPECT_EQ(url.host(), c.host) << c.text;
  }
}

// Escapes reach the server as written: neither decoded nor re-cased. What a part may not hold
// as it is gets escaped, by that part's own set.
TEST(UrlTest, EachPartEscapesItsOwnSetAndKeepsEscapes) {
  const struct {
    std::string_view text;
    std::string_view href;
  } cases[] = {
      {"https://h/foo%41%7a", "https://h/foo%41%7a"},
      {"https://h/a%2fb%2F?x=%2f#%2f", "https://h/a%2fb%2F?x=%2f#%2f"},
      {"https://h/a b\"<>`{}^|'", "https://h/a%20b%22%3C%3E%60%7B%7D%5E|'"},
      {"https://h/?a b\"'<>`{}^|", "https://h/?a%20b%22%27%3C%3E`{}^|"},
      {"x://h/?a b\"'<>`", "x://h/?a%20b%22'%3C%3E`"},
      {"https://h/#a b\"'<>`{}#", "https://h/#a%20b%22'%3C%3E%60{}#"},
      {"https://h/\u00E9?\u00E9#\u00E9", "https://h/%C3%A9?%C3%A9#%C3%A9"},
      {"https://h/a\x01\x7F/b", "https://h/a%01%7F/b"},
      {"https://h/a\xFF", "https://h/a%EF%BF%BD"},  // invalid UTF-8 reads as U+FFFD
      // an opaque path escapes only controls and non-ASCII
      {"mailto:a b<c>\"", "mailto:a b<c>\""},
      {"data:x\x01\u00E9", "data:x%01%C3%A9"},
      {"data:a b ?q", "data:a b%20?q"},  // a space before "?" would be lost as trailing space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must_parse(c.text).serialize(), c.href) << c.text;
  }
}

TEST(UrlTest, PathsResolveDotSegments) {
  const struct {
    std::string_view text;
    std::string_view path;
  } cases[] = {
      {"https://h/a/./b/../c", "/a/c"},
      {"https://h/a/%2e/b/%2E%2e/c", "/a/c"},
      {"https://h/a/.%2e/b", "/b"},
      {"https://h/a/%2e./b", "/b"},
      {"https://h/..", "/"},
      {"https://h/../../a", "/a"},
      {"https://h/a/..", "/"},
      {"https://h/a/.", "/a/"},
      {"https://h/a/..b/.c/...", "/a/..b/.c/..."},
      {"https://h/a\\.\\..\\b", "/b"},
      {"https://h//a//", "//a//"},
      {"x://h/a\\..\\b", "/a\\..\\b"},  // a backslash separates only in special URLs
      {"x:/a/../../b", "/b"},
      // file URLs: a drive letter is the path's root, "|" a ":" and localhost no host
      {"file:///C:/..", "/C:/"},
      {"file:///C|/x", "/C:/x"},
      {"file:c:\\x", "/c:/x"},
      {"file://localhost/etc", "/etc"},
      {"file://c:/x", "/c:/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must_parse(c.text).path(), c.path) << c.text;
  }
  EXPECT_EQ(must_parse("file://localhost/etc").host(), "");
  EXPECT_EQ(must_parse("file://server/share").host(), "server");
  EXPECT_FALSE(Url::parse("file://h:80/").has_value());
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
      "http://:80/",
      "https://u@/",
      "https://a@b@/x",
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
      // a NUL is no host code point, wherever it stands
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
      {"https://h/a/b?q#f", "", "https://h/a/b?q"},
      {"https://h/a/b", ".", "https://h/a/"},
      {"https://h/a/b", "..", "https://h/"},
      {"https://h/a/b", "../../..", "https://h/"},
      {"https://u:p@h:8443/a", "b", "https://u:p@h:8443/b"},
      {"https://h/a", "///other/x", "https://other/x"},
      // the same special scheme without "//" is relative; another one is not
      {"http://h/a/b", "http:foo.com", "http://h/a/foo.com"},
      {"http://h/a/b", "http:/x", "http://h/x"},
      {"http://h/a/b", "https:foo.com", "https://foo.com/"},
      {"x://h/a/b", "c/./d", "x://h/a/c/d"},
      {"x:opaque?q", "#f", "x:opaque?q#f"},
      {"file:///C:/a/b", "/x", "file:///C:/x"},
      {"file:///C:/a/b", "..", "file:///C:/"},
      {"file:///C:/a/b", "D|/x", "file:///D:/x"},
      {"file:///a/b", "//h/c", "file://h/c"},
  };
  for (const auto& c : cases) {
    const std::optional<Url> joined = must_parse(c.base).join(c.reference);
    ASSERT_TRUE(joined.has_value()) << c.base << " + " << c.reference;
    EXPECT_EQ(joined->serialize(), c.href) << c.base << " + " << c.reference;
  }
  EXPECT_FALSE(must_parse("https://h/").join("https://h:70000/").has_value());
  EXPECT_FALSE(must_parse("x:opaque").join("y").has_value());  // nothing to resolve against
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
