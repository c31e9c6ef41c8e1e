/*
 * Tests SiteUpdater end to end against an HTTPS server on the loopback. The fixture builds a 9.0.0
 * program folder, tars it, signs it with the real minisign tool, and serves both the manifest and
 * the package. Every updater() call builds a fresh updater from a new program context, so a test
 * can change the server's replies between calls. The cases cover offering a release, downloading,
 * refusal over another key, another trusted comment or a version not newer, installing, and errors
 * in the settings.
 */
#include "update/site_updater.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/https_test_server.hpp"
#include "tests/support/scoped_variable.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"
#include "update/platform_key.hpp"
#include "update/program_folder.hpp"
#include "update/test_minisign.hpp"
#include "update/test_package.hpp"

namespace veyla::update {
namespace {

namespace fs = std::filesystem;
using testing::base64_of;
using ::testing::HasSubstr;
using testing::make_program_folder;
using testing::read_text;
using testing::tar_folder;
using veyla::testing::HttpsTestServer;

// Converts package bytes into the string form that the server's bodies and staging files take.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The site on the loopback serving a manifest and a package of version 9.0.0 signed with the
// test's key, and the program's context pointed at it and trusting that key.
class SiteUpdater : public ::testing::Test {
 protected:
  SiteUpdater() {
    // The package is the 9.0.0 program folder, staged apart from the program folder the updater
    // installs into.
    make_program_folder(staging_.path() / "new", "9.0.0");
    package_ = tar_folder(staging_.path() / "new");
    serve_package(signer_);
  }

  // The package signed as scripts/release signs version 9.0.0 for this machine, unless a test
  // says otherwise.
  void serve_package(const testing::MinisignTool::KeyPair& key,
                     const std::string& trusted_comment = "veyla 9.0.0 " + running_platform_key()) {
    // minisign signs a file, so the package bytes are first written into the staging folder.
    const auto file = staging_.write("veyla.tar.gz", text_of(package_));
    signature_ = base64_of(minisign_.sign(key, file, trusted_comment));
    // The manifest embeds signature_, so it is served again after each signing. It always offers
    // 9.0.0.
    serve_manifest("9.0.0");
    site_.reply("/veyla.tar.gz", {.body = text_of(package_)});
  }

  // The manifest holds only this machine's platform entry, pointing at the served package.
  void serve_manifest(const std::string& version) {
    const nlohmann::json manifest{
        {"version", version},
        {"notes", "Better"},
        {"platforms",
         {{running_platform_key(),
           {{"url", site_.url("/veyla.tar.gz")}, {"signature", signature_}}}}}};
    site_.reply("/downloads/latest.json", {.body = manifest.dump()});
  }

  // The updater installs into program_/veyla. Tests that install create that folder themselves
  // with make_program_folder.
  std::unique_ptr<shell::Updater> updater() {
    auto context = veyla::testing::program_context();
    auto& settings = context.app_config.plugins.at("updater");
    settings["endpoints"] = nlohmann::json::array({site_.url("/downloads/latest.json")});
    settings["pubkey"] = base64_of(testing::MinisignTool::public_key_text(signer_));
    auto made = make_site_updater(context, program_.path() / "veyla");
    EXPECT_TRUE(made) << made.error();
    return made ? std::move(*made) : nullptr;
  }

  // After a recorded failure, an empty UpdateRelease lets the test go on to its later
  // expectations.
  shell::UpdateRelease offered() {
    auto release = updater()->check();
    EXPECT_TRUE(release && *release) << (release ? "no release" : release.error());
    return release && *release ? **release : shell::UpdateRelease{};
  }

  HttpsTestServer site_;
  // Declared after site_ because members are initialised in declaration order and this one reads
  // the server's CA file. It sets SSL_CERT_FILE so that the server's certificate is trusted.
  veyla::testing::ScopedVariable trust_{"SSL_CERT_FILE", site_.ca_file().string()};
  testing::MinisignTool minisign_;
  // Depends on minisign_, which is declared just before it.
  const testing::MinisignTool::KeyPair signer_ = minisign_.make_key_pair("signer");
  veyla::testing::TempDir staging_;
  veyla::testing::TempDir program_;
  std::vector<std::uint8_t> package_;
  std::string signature_;
};

TEST_F(SiteUpdater, OffersANewerReleaseOfThisPlatform) {
  const auto release = offered();
  EXPECT_EQ(release.version, "9.0.0");
  EXPECT_EQ(release.notes, "Better");
  EXPECT_EQ(release.package_url, site_.url("/veyla.tar.gz"));

  // A manifest offering the running version is read without error, yet check yields no release.
  serve_manifest(veyla::testing::program_context().package.version.to_string());
  auto same = updater()->check();
  ASSERT_TRUE(same) << same.error();
  EXPECT_FALSE(*same);

  site_.reply("/downloads/latest.json", {.status = 503, .body = "{}"});
  EXPECT_EQ(updater()->check().error(), "Manifest request failed with status: 503");
}

TEST_F(SiteUpdater, DownloadsAndVerifiesThePackage) {
  const auto release = offered();
  auto package = updater()->download(release);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(*package, package_);
  // The last request the server saw is the package download just made.
  const auto request = site_.requests().back();
  EXPECT_EQ(request.target, "/veyla.tar.gz");
  EXPECT_EQ(request.header("accept"), "application/octet-stream");

  site_.reply("/veyla.tar.gz", {.status = 404});
  EXPECT_EQ(updater()->download(release).error(), "Download request failed with status: 404");

  auto tampered = package_;
  // Flipping one bit in the middle of the package makes its signature fail.
  tampered[tampered.size() / 2] ^= 1;
  site_.reply("/veyla.tar.gz", {.body = text_of(tampered)});
  EXPECT_FALSE(updater()->download(release));

  auto garbled = release;
  // The version check passes (9.0.0 is newer), so decoding the signature is the first step to
  // fail.
  garbled.signature = "not base64!";
  EXPECT_EQ(updater()->download(garbled).error(), "the release's signature is not Base64");
}

TEST_F(SiteUpdater, APackageSignedWithAnotherKeyIsNeverInstalled) {
  make_program_folder(program_.path() / "veyla", "1.0.0");
  const auto stranger = minisign_.make_key_pair("stranger");
  // The updater still trusts signer_, while the package and manifest now carry the stranger's
  // signature.
  serve_package(stranger);
  const auto release = offered();
  const auto downloaded = updater()->download(release);
  ASSERT_FALSE(downloaded);
  EXPECT_THAT(downloaded.error(), HasSubstr("signed with key"));

  // Even the genuine package bytes are refused, because the release's signature is the stranger's.
  const auto installed = updater()->install(release, package_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(read_text(program_.path() / "veyla" / "veyla"), "1.0.0");
}

TEST_F(SiteUpdater, InstallsAVerifiedPackageIntoTheProgramFolder) {
  make_program_folder(program_.path() / "veyla", "1.0.0");
  const auto release = offered();
  auto package = updater()->download(release);
  ASSERT_TRUE(package) << package.error();
  const auto installed = updater()->install(release, *package);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_text(program_.path() / "veyla" / "veyla"), "9.0.0");
  // Installation leaves the old version in its own folder, beside the program folder.
  EXPECT_TRUE(fs::exists(old_folder_for(program_.path() / "veyla")))
      << "the old version goes at the next start";
}

// The signature binds the package to one release: another release's or another machine's
// signed package is refused on download and on installation, and nothing is unpacked.
TEST_F(SiteUpdater, APackageSignedAsAnotherReleaseIsRefused) {
  const std::string platform = running_platform_key();
  // Whichever of the two keys this machine is not.
  const std::string other_platform = platform == "linux-aarch64" ? "linux-x86_64" : "linux-aarch64";
  struct Case {
    std::string label;
    std::string signed_as;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"an older release served as the new one", "veyla 1.0.0 " + platform},
           {"the offered version built for another machine", "veyla 9.0.0 " + other_platform},
           {"the offered release with more words", "veyla 9.0.0 " + platform + " beta"},
           {"minisign's own comment", "timestamp:1764583200\tfile:veyla.tar.gz"},
       }) {
    // Reset on every pass, so each case starts from an installed 1.0.0.
    make_program_folder(program_.path() / "veyla", "1.0.0");
    serve_package(signer_, c.signed_as);
    const auto release = offered();
    const std::string error = "the package is signed as \"" + c.signed_as +
                              "\", but the offered release is \"veyla 9.0.0 " + platform + "\"";

    const auto downloaded = updater()->download(release);
    ASSERT_FALSE(downloaded) << c.label;
    EXPECT_EQ(downloaded.error(), error) << c.label;
    const auto installed = updater()->install(release, package_);
    ASSERT_FALSE(installed) << c.label;
    EXPECT_EQ(installed.error(), error) << c.label;
    EXPECT_EQ(read_text(program_.path() / "veyla" / "veyla"), "1.0.0") << c.label;
    // The refusal comes before unpacking, so no unpacked folder appears.
    EXPECT_FALSE(fs::exists(unpacked_folder_for(program_.path() / "veyla"))) << c.label;
  }
}

// Whatever release a descriptor names, it never takes the program back.
TEST_F(SiteUpdater, AReleaseNotNewerThanTheRunningOneIsRefused) {
  const std::string running = veyla::testing::program_context().package.version.to_string();
  // The package is properly signed as the running version, so only the version check can refuse
  // it.
  serve_package(signer_, "veyla " + running + " " + running_platform_key());
  auto release = offered();
  // The manifest offers 9.0.0, so the release's version is overwritten with the running one.
  release.version = running;

  const auto downloaded = updater()->download(release);
  ASSERT_FALSE(downloaded);
  EXPECT_EQ(downloaded.error(),
            "version " + running + " is not newer than the running version " + running);
  EXPECT_FALSE(updater()->install(release, package_));
}

TEST(SiteUpdaterSettings, WhatIsWrongInTheSettingsIsSaid) {
  auto context = veyla::testing::program_context();
  auto& settings = context.app_config.plugins.at("updater");
  // The endpoints are still present, so the key is the setting that fails.
  settings["pubkey"] = "not base64!";
  EXPECT_EQ(make_site_updater(context, "/nowhere").error(),
            "the updater's public key is not Base64");
  settings.erase("endpoints");
  // With both settings wrong, the endpoint's message comes first, because it is read before the
  // key.
  EXPECT_EQ(make_site_updater(context, "/nowhere").error(),
            "the updater's settings have no manifest endpoint");
}

}  // namespace
}  // namespace veyla::update
