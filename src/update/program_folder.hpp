#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace veyla::update {

// The folders an installation keeps beside the program folder P: the new version is unpacked
// into "P.new", and the running version moves to "P.old" until the next start.
std::filesystem::path unpacked_folder_for(const std::filesystem::path& program_folder);
std::filesystem::path old_folder_for(const std::filesystem::path& program_folder);

// Removes a folder and all it holds; a missing folder is no error.
std::expected<void, std::string> remove_folder(const std::filesystem::path& folder);

// Moves the program folder aside to its old name and the unpacked folder into its place. When
// the second rename fails, the program folder is put back, so the installed version keeps
// working. Errors name the folder that could not be renamed.
std::expected<void, std::string> swap_program_folder(const std::filesystem::path& program_folder,
                                                     const std::filesystem::path& unpacked_folder);

// Run at start-up: puts the old folder back when an installation stopped between its two renames
// (the program folder is missing), and otherwise removes what an installation left beside the
// program folder (its old version, an unfinished unpacked folder). Errors name the folders that
// could not be put back or removed.
std::expected<void, std::string> tidy_program_folder(const std::filesystem::path& program_folder);

}  // namespace veyla::update
