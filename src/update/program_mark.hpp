#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace veyla::update {

// An installation of Veyla (`cmake --install`, and so every release package) writes this file
// into the program folder: the heading line, then the path of every file it laid down there,
// relative to the folder, one a line. cmake/program_mark.cmake writes it.
inline constexpr std::string_view kProgramMarkFileName = ".veyla-files";
inline constexpr std::string_view kProgramMarkHeading = "veyla program folder";

// Whether `folder` is a program folder of Veyla's own: it carries the mark, and holds nothing but
// the mark and what the mark lists (and the folders on their way). An update moves and deletes
// such folders only, so files that aren't Veyla's are never taken along. The error is the reason,
// to follow "<folder> is not …: ".
std::expected<void, std::string> check_own_program_folder(const std::filesystem::path& folder);

}  // namespace veyla::update
