#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/semver.hpp"
#include "shell/access.hpp"
#include "shell/assets.hpp"

namespace veyla::shell {

struct IconImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<std::string> bundle_icons;
  std::map<std::string, nlohmann::json> plugins;  // plug-in name -> its settings
};

// How the desktop's menus list the program.
struct DesktopListing {
  std::string comment;                  // one line
  std::vector<std::string> categories;  // registered menu categories
  std::vector<std::uint8_t> icon_png;   // the program icon, at the one size it is drawn
};

struct AppPackage {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The fixed configuration the shell is built with; immutable once built.
struct AppContext {
  AppConfig app_config;
  AssetTable assets;
  std::optional<IconImage> default_window_icon;
  DesktopListing listing;
  AppPackage package;
  std::map<std::string, PermissionManifest> manifests;
  AccessTable access;
};

}  // namespace veyla::shell
