/*
 * Tests read_manifest on a manifest shaped like the site's. Members are changed one at a time
 * through JSON merge patch and the exact error texts are checked, and the running platform key's
 * shape is checked too.
 */
#include "update/manifest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "update/platform_key.hpp"

namespace veyla::update {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

constexpr std::string_view kPlatform = "linux-x86_64";
// This is one patch release below the site's 0.6.42, so the unchanged manifest offers an update.
const SemVer kRunning = *SemVer::parse("0.6.41");

// A manifest as the site serves it, offering 0.6.42 for two platforms.
json site_manifest() {
  return json::parse(R"({
    "version": "0.6.42",
    "notes": "What changed",
    "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {
      "windows-x86_64": {"url": "https://site/veyla.msi", "signature": "d2lu"},
      "linux-x86_64": {"url": "https://site/veyla-linux.tar.gz", "signature": "bGludXg="}
    }
  })");
}

// `changes` merged into the site's manifest: a null member is removed.
auto read_changed(const json& changes) {
  // merge_patch merges objects member by member and removes members set to null. So a patch of
  // {"version": null} drops version, and a patch naming only platforms.linux-x86_64.url keeps that
  // entry's signature.
  json manifest = site_manifest();
  manifest.merge_patch(changes);
  return read_manifest(manifest.dump(), kRunning, kPlatform);
}

TEST(ManifestTest, OffersOnlyNewerVersions) {
  struct Case {
    std::string_view version;
    std::optional<std::string_view> offered;
  };
  // Versions compare by number, not as text: 0.10.0 is newer and 0.6.5 older than 0.6.41, the
  // reverse of a string comparison. A prerelease of a newer version is offered. Build metadata on
  // the running version, or a prerelease of it, is not offered.
  for (const Case& c : std::initializer_list<Case>{
           {"0.6.42", "0.6.42"},
           {"v0.6.42", "0.6.42"},
           {"0.10.0", "0.10.0"},
           {"0.7.0-beta.1", "0.7.0-beta.1"},
           {"0.6.41", std::nullopt},
           {"v0.6.41", std::nullopt},
           {"0.6.41+build.7", std::nullopt},
           {"0.6.41-rc.1", std::nullopt},
           {"0.6.40", std::nullopt},
           {"0.6.5", std::nullopt},
       }) {
    const auto result = read_changed({{"version", c.version}});
    ASSERT_TRUE(result.has_value()) << c.version << ": " << result.error();
    // The outer expected says whether reading succeeded; the inner optional says whether a release
    // is offered.
    ASSERT_EQ(result->has_value(), c.offered.has_value()) << c.version;
    if (c.offered) {
      EXPECT_EQ((*result)->version, *c.offered);
    }
  }
}

TEST(ManifestTest, ReleaseCarriesThisPlatformsPackage) {
  const auto result = read_manifest(site_manifest().dump(), kRunning, kPlatform);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  const shell::UpdateRelease& release = **result;
  EXPECT_EQ(release.version, "0.6.42");
  EXPECT_EQ(release.notes, "What changed");
  EXPECT_EQ(release.package_url, "https://site/veyla-linux.tar.gz");
  EXPECT_EQ(release.signature, "bGludXg=");
}

TEST(ManifestTest, OptionalMembersMayBeAbsentOrNull) {
  // Notes are absent in one text and null in the other; both must read as no notes.
  for (const std::string_view text : {
           R"({"version":"0.6.42","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
           R"({"version":"0.6.42","notes":null,"pub_date":null,
               "platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
       }) {
    const auto result = read_manifest(text, kRunning, kPlatform);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->notes, std::nullopt);
  }
}

TEST(ManifestTest, NewerReleaseWithoutThisPlatformFails) {
  // The site manifest has no linux-riscv64 entry, and 0.6.42 is newer, so the lookup has to fail.
  const auto result = read_manifest(site_manifest().dump(), kRunning, "linux-riscv64");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the update manifest has no entry for linux-riscv64");
}

// Only an offered release needs a package for this platform.
TEST(ManifestTest, UpToDateNeedsNoEntryForThisPlatform) {
  json manifest = site_manifest();
  manifest["version"] = "0.6.41";
  // With this platform's entry gone, success with nullopt shows that the entry is looked up only
  // after the version comparison.
  manifest["platforms"].erase(std::string(kPlatform));
  const auto result = read_manifest(manifest.dump(), kRunning, kPlatform);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(result->has_value());
}

TEST(ManifestTest, NamesTheMissingOrMistypedMember) {
  struct Case {
    json changes;
    std::string_view error;
  };
  // A null in a patch removes the member, which gives "has no" rather than a type error. Replacing
  // the platform entry with a text, or a member with true or an object, checks the type message at
  // each depth of the dotted path.
  for (const Case& c : std::initializer_list<Case>{
           {{{"version", nullptr}}, R"(the update manifest has no "version")"},
           {{{"version", 6}}, R"(the update manifest's "version" is not a text)"},
           {{{"version", "six"}}, R"(the update manifest's "version" is not a semantic version)"},
           {{{"version", "V0.6.42"}},
            R"(the update manifest's "version" is not a semantic version)"},
           {{{"notes", json::array()}}, R"(the update manifest's "notes" is not a text)"},
           {{{"pub_date", 1764583200}}, R"(the update manifest's "pub_date" is not a text)"},
           {{{"platforms", nullptr}}, R"(the update manifest has no "platforms")"},
           {{{"platforms", json::array()}},
            R"(the update manifest's "platforms" is not an object)"},
           {{{"platforms", {{"linux-x86_64", "https://site/p"}}}},
            R"(the update manifest's "platforms"."linux-x86_64" is not an object)"},
           {{{"platforms", {{"linux-x86_64", {{"url", nullptr}}}}}},
            R"(the update manifest has no "platforms"."linux-x86_64"."url")"},
           {{{"platforms", {{"linux-x86_64", {{"url", true}}}}}},
            R"(the update manifest's "platforms"."linux-x86_64"."url" is not a text)"},
           {{{"platforms", {{"linux-x86_64", {{"signature", nullptr}}}}}},
            R"(the update manifest has no "platforms"."linux-x86_64"."signature")"},
           {{{"platforms", {{"linux-x86_64", {{"signature", {{"a", 1}}}}}}}},
            R"(the update manifest's "platforms"."linux-x86_64"."signature" is not a text)"},
       }) {
    const auto result = read_changed(c.changes);
    ASSERT_FALSE(result.has_value()) << c.changes;
    EXPECT_EQ(result.error(), c.error) << c.changes;
  }
}

TEST(ManifestTest, RefusesWhatIsNoManifest) {
  struct Case {
    std::string text;
    std::string_view error;
  };
  // These are 100000 nested arrays, and the bounded parser has to refuse them as not JSON.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string huge = site_manifest().dump();
  // The padding member is valid JSON placed just after the opening brace, and its value alone is
  // kMaxManifestBytes long. Only the size check can refuse this text.
  huge.insert(1, R"("padding":")" + std::string(kMaxManifestBytes, 'x') + R"(",)");
  for (const Case& c : std::initializer_list<Case>{
           {"", "the update manifest is not JSON"},
           {"<html>Not found</html>", "the update manifest is not JSON"},
           {site_manifest().dump() + "}", "the update manifest is not JSON"},
           {deep, "the update manifest is not JSON"},
           {"[]", "the update manifest is not a JSON object"},
           {R"("0.6.42")", "the update manifest is not a JSON object"},
           {huge, "the update manifest is larger than 1048576 bytes"},
       }) {
    const auto result = read_manifest(c.text, kRunning, kPlatform);
    // Only the first 40 characters are printed, as two of the texts run far longer.
    ASSERT_FALSE(result.has_value()) << c.text.substr(0, 40);
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(PlatformKeyTest, NamesTheSystemInLowerCaseAndTheMachine) {
  // The key must start with linux- and have only lower-case letters, digits and underscores after
  // it.
  const std::string key = running_platform_key();
  EXPECT_THAT(key, ::testing::MatchesRegex("linux-[a-z0-9_]+"));
}

}  // namespace
}  // namespace veyla::update
