// Hosts as the guards compare them: what a URL's host becomes, and which hosts are refused.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "common/url.hpp"

namespace veyla {
namespace {

struct HostCase {
  std::string_view written;
  std::string_view host;
};

std::optional<std::string> host_of(std::string_view scheme, std::string_view host) {
  const auto url = Url::parse(std::string(scheme) + "://" + std::string(host) + "/p");
  if (!url) return std::nullopt;
  return url->host();
}

void expect_hosts(std::string_view scheme, std::span<const HostCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(host_of(scheme, c.written), c.host) << c.written;
  }
}

void expect_refused(std::string_view scheme, std::span<const std::string_view> hosts) {
  for (const std::string_view host : hosts) {
    EXPECT_EQ(host_of(scheme, host), std::nullopt) << host;
  }
}

// The mapping is the system ICU's (UTS #46 as of Unicode 15), the one the web view uses too.
TEST(UrlHostTest, DomainsMapToLowerCaseAscii) {
  const HostCase cases[] = {
      {"Example.COM", "example.com"},
      {"%61pp.Example.com", "app.example.com"},
      {"b\u00FCcher.de", "xn--bcher-kva.de"},
      {"\uFF25\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45.com", "example.com"},  // full-width letters
      // non-transitional: the capital sharp s maps to "ss", the small one stays
      {"fa\u1E9E.de", "fass.de"},
      {"fa\u00DF.de", "xn--fa-hia.de"},
      {"XN--FA-HIA.de", "xn--fa-hia.de"},
      // a joiner right after a virama stays
      {"\u0915\u094D\u200D\u0937.com", "xn--11b2ezcw70k.com"},
      // a capital sigma maps to the medial one; a final sigma stays final
      {"\u03A3\u0391\u03A3.gr", "xn--mxa9ab.gr"},
      {"\u03B2\u03CC\u03BB\u03BF\u03C2.gr", "xn--nxasmm1c.gr"},
      // variation selectors, U+180F and the soft hyphen map to nothing
      {"a\uFE0Fb.com", "ab.com"},
      {"a\u180Fb.com", "ab.com"},
      {"a\u00ADb.com", "ab.com"},
      // an ideographic full stop is a dot, the final one included
      {"app.tolvaren.com\u3002", "app.tolvaren.com."},
      {"a\uFF0Eb", "a.b"},
      // URLs leave out the hyphen, STD3 and DNS length rules
      {"-x-.example", "-x-.example"},
      {"ab--c.example", "ab--c.example"},
      {"a_b.example", "a_b.example"},
      {"a..b", "a..b"},
      {std::string_view(
           "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"),
       "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.com"},
      // the bidi rule holds per label
      {"a.\u05D0\u05D1", "a.xn--4dbc"},
  };
  expect_hosts("https", cases);
}

TEST(UrlHostTest, InvalidDomainsAreRefused) {
  const std::string_view refused[] = {
      "xn--a.com",     // broken Punycode
      "a\u200Db.com",  // a joiner without a virama before it
      "\u05D0a.com",   // a right-to-left label with a left-to-right letter
      "\u00AD",        // maps to nothing at all
      "a\uFFFDb",      // disallowed
      "%80",           // no UTF-8
      "a%2fb",         // escapes decode to forbidden code points
      "a%25b",
      "a%00b",
      "a%zzb",
      "a%",
      "a b",
      "a<b",
      "a^b",
      "a|b",
      "a\x7F"
      "b",
  };
  expect_refused("https", refused);
}

TEST(UrlHostTest, Ipv4ReadsEveryForm) {
  const HostCase cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0x7f000001", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"127.1", "127.0.0.1"},
      {"192.168.257", "192.168.1.1"},
      {"0177.0.0.1", "127.0.0.1"},
      {"0x7F.1", "127.0.0.1"},
      {"0X7f.0.0.0x1", "127.0.0.1"},
      {"4294967295", "255.255.255.255"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},
      {"00", "0.0.0.0"},
      {"%31%32%37.0.0.1", "127.0.0.1"},
      {"\uFF11\uFF12\uFF17.0.0.1", "127.0.0.1"},  // full-width digits
      // a last label that is no number leaves a domain
      {"1.2.3.a", "1.2.3.a"},
      {"1.2.3.09a", "1.2.3.09a"},
      {"0x7f.example", "0x7f.example"},
  };
  expect_hosts("https", cases);

  // A last label that is a number makes an IPv4 address or nothing.
  const std::string_view refused[] = {
      "1.2.3.08",   "256.0.0.1",   "foo.09",    "foo.0x",    "1.2.3.4.5",
      "4294967296", "0x100000000", "1.2.3.256", "1.2.65536", "1..2.3",
  };
  expect_refused("https", refused);
}

TEST(UrlHostTest, Ipv6IsWrittenCompressed) {
  const HostCase cases[] = {
      {"[::1]", "[::1]"},
      {"[1:0:0:0:0:0:0:1]", "[1::1]"},
      {"[0:0:0:0:0:0:0:0]", "[::]"},
      {"[0000:0:0::01]", "[::1]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},       // the longest run of zeros
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},     // the first of equal runs
      {"[1:2:3:4:5:6:7:0]", "[1:2:3:4:5:6:7:0]"},  // a single zero stays
      {"[1:2:3:4:5:6:7::]", "[1:2:3:4:5:6:7:0]"},
      {"[ABCD::EF]", "[abcd::ef]"},
      {"[::FFFF:192.168.1.1]", "[::ffff:c0a8:101]"},
      {"[1::1.2.3.4]", "[1::102:304]"},
  };
  expect_hosts("https", cases);
  expect_hosts("tolvarenveyla", cases);

  const std::string_view refused[] = {
      "[::1::]",
      "[1:2:3:4:5:6:7:8:9]",
      "[1:2]",
      "[12345::]",
      "[::1%25eth0]",
      "[::1",
      "[:1]",
      "[1:]",
      "[g::]",
      "[::1.2.3]",
      "[::1.2.3.256]",
      "[::01.2.3.4]",
      "[1:2:3:4:5:6:7:1.2.3.4]",
      "[]",
  };
  expect_refused("https", refused);
  expect_refused("tolvarenveyla", refused);
}

// Another scheme's host is opaque: case and escapes stay, non-ASCII is escaped.
TEST(UrlHostTest, OpaqueHostsKeepTheirText) {
  const HostCase cases[] = {
      {"Host", "Host"},
      {"A%41", "A%41"},
      {"a%2Fb", "a%2Fb"},
      {"%", "%"},
      {"\u00F1.test", "%C3%B1.test"},
      {"127.1", "127.1"},
      {"", ""},
  };
  expect_hosts("tolvarenveyla", cases);

  const std::string_view refused[] = {"a b", "a<b", "a>b", "a^b", "a|b", "a\\b", "[zz]"};
  expect_refused("tolvarenveyla", refused);
}

}  // namespace
}  // namespace veyla
