#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/semver.hpp"
#include "shell/updater.hpp"

namespace veyla::update {

// A manifest is a few hundred bytes; anything near this is not one.
inline constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// Reads the site's update manifest ("/downloads/latest.json"). Its release is offered when its
// version (a leading "v" allowed) is greater than `running_version`; only then must the manifest
// hold an entry for `platform_key`. nullopt: no update. The error says which member is missing or
// of the wrong type, or that the platform has no entry. The release's `version` comes without
// the "v" and `signature` is the manifest's text as it stands (see decode_base64_text).
std::expected<std::optional<shell::UpdateRelease>, std::string> read_manifest(
    std::string_view text, const SemVer& running_version, std::string_view platform_key);

}  // namespace veyla::update
