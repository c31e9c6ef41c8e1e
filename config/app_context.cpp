/*
 * Assembles the fixed context the shell starts with. It sets identity fields, JSON settings for
 * the deep-link and updater plug-ins, the moved-in start-page assets, the window icon, the desktop
 * listing and the package metadata. It also stores the manifests, and the access table is resolved
 * from that same stored copy so the two agree.
 */
#include "config/app_context.hpp"

#include <stdexcept>

#include "config/access_table.hpp"
#include "config/embedded.hpp"
#include "config/identity.hpp"
#include "config/window_icon.hpp"

namespace veyla::config {

namespace {

constexpr std::string_view kMaker = "Tolvaren Works";

nlohmann::json deep_link_settings() {
  // Produces the object {"desktop":{"schemes":[scheme]}}.
  return {{"desktop", {{"schemes", nlohmann::json::array({kDeepLinkScheme})}}}};
}

nlohmann::json updater_settings() {
  // The update feed sits on the build's site host, so a build for another site fetches updates
  // there.
  return {
      {"endpoints",
       nlohmann::json::array({"https://" + std::string(site_host()) + "/downloads/latest.json"})},
      {"pubkey", updater_pubkey()},
      {"windows", {{"installMode", "passive"}}},
  };
}

shell::DesktopListing desktop_listing() {
  const auto icon = icon_png();
  return {
      .comment = "Schedule, record and livestream services with the Tolvaren web app",
      .categories = {"AudioVideo", "Recorder"},
      .icon_png = {icon.begin(), icon.end()},
  };
}

// The version is parsed from the build's own literal; a parse failure throws std::logic_error
// instead of starting with an invalid version.
SemVer package_version() {
  const auto text = program_version();
  auto version = SemVer::parse(text);
  if (!version) throw std::logic_error("version \"" + std::string(text) + "\" does not parse");
  return *version;
}

}  // namespace

shell::AppContext build_app_context(shell::AssetTable assets) {
  shell::AppContext context;
  auto& config = context.app_config;
  config.product_name = kProductName;
  config.version = program_version();
  config.identifier = kIdentifier;
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  config.plugins.emplace("deep-link", deep_link_settings());
  config.plugins.emplace("updater", updater_settings());

  context.assets = std::move(assets);
  // Stays empty when the icon cannot be loaded; that does not stop the context from being built.
  context.default_window_icon = load_default_window_icon();
  context.listing = desktop_listing();
  context.package = {
      .name = std::string(kProductName),
      .version = package_version(),
      .authors = std::string(kMaker),
      .description = std::string(kProductName),
      .package_name = "tolvaren-veyla",
  };
  context.manifests = build_manifests();
  // Must follow the line above, since it reads `context.manifests`.
  context.access = build_access_table(context.manifests);
  return context;
}

}  // namespace veyla::config
