/*
 * Tests the built context: its identity and package version, exactly two plug-in settings and
 * their JSON, the updater key's minisign file layout, the decoded window icon, and that the assets
 * and access table are carried.
 */
#include "config/app_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>

#include "config/access_table.hpp"
#include "config/asset_table.hpp"
#include "config/identity.hpp"

namespace veyla::config {
namespace {

using ::testing::ElementsAre;

// Decodes standard Base64 with libsodium into a buffer as long as the input, which decoded data
// never exceeds, then trims it to the decoded size. It returns an empty string when the input does
// not decode.
std::string base64_decode(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t size = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &size, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

class Context : public ::testing::Test {
 protected:
  shell::AppContext context = build_app_context(build_asset_table());
};

TEST_F(Context, CarriesTheProgramsIdentity) {
  const auto& config = context.app_config;
  EXPECT_EQ(config.product_name, "Veyla");
  // The version is compared as a string and then parsed. Patch 41 must compare numerically, so it
  // sorts after 0.6.5 and before 0.7.0.
  EXPECT_EQ(config.version, "0.6.41");
  EXPECT_EQ(config.identifier, "com.tolvarenworks.veyla");
  EXPECT_THAT(config.bundle_icons,
              ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"));

  const auto& package = context.package;
  EXPECT_EQ(package.name, "Veyla");
  EXPECT_EQ(package.authors, "Tolvaren Works");
  EXPECT_EQ(package.description, "Veyla");
  EXPECT_EQ(package.package_name, "tolvaren-veyla");
  // 0.6.41, not 0.6.4 with a stray digit: patch 41 sorts after 0.6.5.
  EXPECT_EQ(package.version.to_string(), config.version);
  EXPECT_EQ(package.version.patch, 41u);
  EXPECT_GT(package.version, *SemVer::parse("0.6.5"));
  EXPECT_LT(package.version, *SemVer::parse("0.7.0"));
}

TEST_F(Context, HasSettingsForTheDeepLinkAndUpdaterPluginsOnly) {
  const auto& plugins = context.app_config.plugins;
  std::vector<std::string> names;
  for (const auto& [name, settings] : plugins) names.push_back(name);
  // Plug-in names come back in map order, and only these two have settings.
  EXPECT_THAT(names, ElementsAre("deep-link", "updater"));
  EXPECT_EQ(plugins.at("deep-link"),
            nlohmann::json::parse(R"({"desktop":{"schemes":["tolvarenveyla"]}})"));

  const auto& updater = plugins.at("updater");
  std::vector<std::string> keys;
  // The updater keys are checked in the order nlohmann::json iterates them.
  for (const auto& item : updater.items()) keys.push_back(item.key());
  EXPECT_THAT(keys, ElementsAre("endpoints", "pubkey", "windows"));
  EXPECT_EQ(updater["endpoints"], nlohmann::json::array({"https://" + std::string(site_host()) +
                                                         "/downloads/latest.json"}));
  EXPECT_EQ(updater["windows"], nlohmann::json::parse(R"({"installMode":"passive"})"));
}

// The key file's comment names the key id that the key line carries after its "Ed" algorithm tag.
TEST_F(Context, UpdaterKeyIsAMinisignPublicKeyFile) {
  const auto pubkey = context.app_config.plugins.at("updater")["pubkey"].get<std::string>();
  // The outer Base64 text must be exactly 152 characters.
  ASSERT_EQ(pubkey.size(), 152u);

  const auto file = base64_decode(pubkey);
  const std::string comment_start = "untrusted comment: minisign public key ";
  ASSERT_TRUE(file.starts_with(comment_start)) << file;
  ASSERT_TRUE(file.ends_with("\n"));
  const auto line_end = file.find('\n');
  const auto comment_id = file.substr(comment_start.size(), line_end - comment_start.size());
  // The key line lies between the first newline and the final one. The length file.size() -
  // line_end - 2 drops that final "\n" before decoding.
  const auto key = base64_decode(file.substr(line_end + 1, file.size() - line_end - 2));

  ASSERT_EQ(key.size(), 42u);  // algorithm, key id, Ed25519 public key
  EXPECT_EQ(key.substr(0, 2), "Ed");
  std::string key_id;
  // Key id bytes 2 to 9 are read from last to first, so they print as uppercase hex in the order
  // the comment line writes them.
  for (int i = 9; i >= 2; --i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(key[i]));
    key_id += hex;
  }
  EXPECT_EQ(comment_id, key_id);
}

TEST_F(Context, LoadsTheProgramIconAtTheLargeIconSize) {
  ASSERT_TRUE(context.default_window_icon);
  const auto& icon = *context.default_window_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
  auto pixel = [&](std::size_t x, std::size_t y) {
    // Pixel (x, y) starts at byte (y * 32 + x) * 4; for (16, 29) that is (928 + 16) * 4 = 3776.
    auto at = icon.rgba.begin() + static_cast<std::ptrdiff_t>((y * 32 + x) * 4);
    return std::vector<int>(at, at + 4);
  };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "rounded corner";
  EXPECT_THAT(pixel(16, 29), ElementsAre(0x14, 0x3D, 0x59, 0xFF)) << "navy, red first";
}

TEST_F(Context, HoldsTheStartPageAndTheAccessTable) {
  // The assets are compared through read() against a freshly built table, so the moved-in table
  // must still serve the same page.
  EXPECT_EQ(context.assets.read("/index.html"), build_asset_table().read("/index.html"));
  EXPECT_EQ(context.manifests.size(), build_manifests().size());
  EXPECT_EQ(context.access.allowed.size(), 107u);
}

}  // namespace
}  // namespace veyla::config
