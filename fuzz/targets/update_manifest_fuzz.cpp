// The update manifest comes from the network: reading any text must never crash, a release it
// offers is newer than the running version, and it reads the same from a manifest written anew.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "update/manifest.hpp"

namespace {

constexpr std::string_view kPlatform = "linux-x86_64";

nlohmann::json manifest_of(const veyla::shell::UpdateRelease& release) {
  nlohmann::json manifest{
      {"version", release.version},
      {"platforms",
       {{kPlatform, {{"url", release.package_url}, {"signature", release.signature}}}}}};
  if (release.notes) manifest["notes"] = *release.notes;
  return manifest;
}

bool same(const veyla::shell::UpdateRelease& a, const veyla::shell::UpdateRelease& b) {
  return a.version == b.version && a.notes == b.notes && a.package_url == b.package_url &&
         a.signature == b.signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using veyla::update::read_manifest;
  static const veyla::SemVer running = *veyla::SemVer::parse("0.6.41");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = read_manifest(text, running, kPlatform);
  if (!result || !*result) return 0;
  const auto& release = **result;
  const auto version = veyla::SemVer::parse(release.version);
  if (!version || *version <= running) __builtin_trap();
  const auto again = read_manifest(manifest_of(release).dump(), running, kPlatform);
  if (!again || !*again || !same(**again, release)) __builtin_trap();
  return 0;
}
