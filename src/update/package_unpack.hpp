#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace veyla::update {

// Bounds on what a package may unpack to, so a small download cannot fill the disk.
struct UnpackLimits {
  std::uint64_t max_total_bytes = std::uint64_t{2} << 30;
  std::size_t max_entries = 20'000;
};

// Unpacks a gzip-compressed tar held in memory into `destination`, which must not exist yet (its
// parent must). Only folders, regular files and symbolic links that stay inside are written;
// absolute names, "..", links leaving the folder, hard links and special files are refused with a
// message naming the member. Nothing is ever written outside `destination`; after a failure the
// caller removes what was unpacked so far.
std::expected<void, std::string> unpack_package(std::span<const std::uint8_t> bytes,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits = {});

}  // namespace veyla::update
