#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veyla::shell {

// A release that the update manifest offers for this platform.
struct UpdateRelease {
  std::string version;
  std::optional<std::string> notes;
  std::string package_url;
  std::string signature;  // minisign signature of the package
};

// The updater plug-in, built from the application context's updater settings.
class Updater {
 public:
  virtual ~Updater() = default;
  // Reads the manifest: a release newer than the running version, or none.
  virtual std::expected<std::optional<UpdateRelease>, std::string> check() = 0;
  // Downloads the package into memory and verifies its signature.
  virtual std::expected<std::vector<std::uint8_t>, std::string> download(
      const UpdateRelease& release) = 0;
  // Verifies the package again and installs it; the program is restarted afterwards.
  virtual std::expected<void, std::string> install(const UpdateRelease& release,
                                                   std::span<const std::uint8_t> package) = 0;
};

}  // namespace veyla::shell
