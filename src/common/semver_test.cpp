/*
 * Checks SemVer parsing of parts and the 64-bit limit, the refusal of malformed text, precedence
 * over an ascending list compared pair by pair, and that build metadata never affects equality or
 * order.
 */
#include "common/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veyla {
namespace {

SemVer must_parse_version(std::string_view text) {
  const std::optional<SemVer> version = SemVer::parse(text);
  EXPECT_TRUE(version.has_value()) << text;
  // A failed parse still returns a zero version, so the test goes on after reporting the text.
  return version.value_or(SemVer{});
}

TEST(SemVerTest, ParsesTheParts) {
  const SemVer version = must_parse_version("0.6.41");
  EXPECT_EQ(version.major, 0u);
  EXPECT_EQ(version.minor, 6u);
  EXPECT_EQ(version.patch, 41u);
  EXPECT_TRUE(version.pre_release.empty());
  EXPECT_TRUE(version.build.empty());

  // Dashes after the first stay inside pre-release identifiers, and the build keeps its
  // leading-zero "007".
  const SemVer full = must_parse_version("1.2.3-rc.1-x.0+build.007");
  EXPECT_EQ(full.pre_release, (std::vector<std::string>{"rc", "1-x", "0"}));
  EXPECT_EQ(full.build, "build.007");
  EXPECT_EQ(full.to_string(), "1.2.3-rc.1-x.0+build.007");

  // The largest 64-bit value parses; one more is refused in the malformed list.
  EXPECT_EQ(must_parse_version("18446744073709551615.0.0").major, 18446744073709551615u);
}

TEST(SemVerTest, RefusesMalformedText) {
  for (const std::string_view text : {
           "",           "1",         "1.0",       "1.0.0.0",
           "1..0",       "01.0.0",    "1.00.0",    "1.0.00",
           "-1.0.0",     "+1.0.0",    "v1.0.0",    " 1.0.0",
           "1.0.0 ",     "1.0.0-",    "1.0.0+",    "1.0.0-01",
           "1.0.0-a..b", "1.0.0-a.",  "1.0.0-a_b", "1.0.0-\u00E9",
           "1.0.0+a..b", "1.0.0+a+b", "1.0.0-+b",  "18446744073709551616.0.0",
           "1.0.x",
       }) {
    EXPECT_FALSE(SemVer::parse(text).has_value()) << text;
  }
}

TEST(SemVerTest, OrdersByPrecedence) {
  // Includes pre-release numbers past 64 bits, ordered by length, and numeric identifiers ranked
  // before alphanumeric ones.
  const std::vector<std::string_view> ascending = {
      "0.6.41",
      "0.6.42",
      "0.10.0",
      "1.0.0-1",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-99999999999999999999",
      "1.0.0-100000000000000000000",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.0.1",
      "1.1.0",
      "2.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // Each pair's comparison must match the order of their indices, so i <=> j also demands
      // equality when i equals j.
      EXPECT_EQ(must_parse_version(ascending[i]) <=> must_parse_version(ascending[j]), i <=> j)
          << ascending[i] << " vs " << ascending[j];
    }
  }
}

TEST(SemVerTest, BuildMetadataDoesNotCount) {
  EXPECT_EQ(must_parse_version("1.0.0+a"), must_parse_version("1.0.0+b"));
  EXPECT_EQ(must_parse_version("1.0.0-rc.1+x"), must_parse_version("1.0.0-rc.1"));
  // The build part is ignored, but the pre-release still ranks below the release.
  EXPECT_LT(must_parse_version("1.0.0-rc.1+zzz"), must_parse_version("1.0.0"));
}

}  // namespace
}  // namespace veyla
