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

// The installer creates this empty file in the folder it unpacks into before anything else, and
// removes it once the package has checked out: a folder holding it is an unfinished installation
// of Veyla's, whatever else it holds.
inline constexpr std::string_view kUnfinishedMarkFileName = ".veyla-unfinished";

// Whether `folder` is a program folder of Veyla's own: it carries the mark, and holds nothing but
// the mark and what the mark lists (and the folders on their way). An update moves and deletes
// such folders only, so files that aren't Veyla's are never taken along. Every line of the mark
// must be a plain relative name inside the folder. The error is the reason, to follow
// "<folder> is not …: ".
std::expected<void, std::string> check_own_program_folder(const std::filesystem::path& folder);

// The same for a folder the installer is unpacking into: it may hold the unfinished mark too.
std::expected<void, std::string> check_unpacked_program_folder(const std::filesystem::path& folder);

// Whether `folder` holds the unfinished mark (a file of its own, not a link).
bool is_unfinished_installation(const std::filesystem::path& folder);

// Creates the unfinished mark in `folder` in one step (an empty file has nothing to cut short),
// and removes it; each change is on disk before the call returns.
std::expected<void, std::string> mark_unfinished(const std::filesystem::path& folder);
std::expected<void, std::string> unmark_unfinished(const std::filesystem::path& folder);

}  // namespace veyla::update
