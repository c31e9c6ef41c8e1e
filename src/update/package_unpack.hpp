#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace veyla::update {

// Bounds on what a package may unpack to, so a small download cannot fill the disk.
struct UnpackLimits {
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
  std::size_t max_entries = 20'000;
};

// The caller's part in an unpacking, each optional.
struct UnpackSteps {
  // Once `destination` exists, before the first member; a failure ends the unpacking with it.
  std::function<std::expected<void, std::string>()> created;
  // After each member is in place, with its name in the package.
  std::function<void(std::string_view member)> member_unpacked;
};

// The name the unpacking writes each file under, at the root, until the file is whole; a member
// of that name at the root is refused.
inline constexpr std::string_view kPartialFileName = ".veyla-partial";

// Unpacks a gzip-compressed tar held in memory into `destination`, which must not exist yet (its
// parent must). Only folders, regular files and symbolic links that stay inside are written;
// absolute names, "..", links leaving the folder, hard links and special files are refused with a
// message naming the member. A file appears under its own name only once its whole content is
// on disk. Nothing is ever written outside `destination`; after a failure the caller removes what
// was unpacked so far.
std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> bytes,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits = {},
                                                const UnpackSteps& steps = {});

}  // namespace veyla::update
