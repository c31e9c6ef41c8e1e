#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace veyla {

// The whole content of a regular file; nullopt when it is missing or cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace veyla
