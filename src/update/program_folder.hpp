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

// Puts the unpacked folder in the program folder's place and the running version at the old
// folder's name. Where the file system can, the two change names in one step, so a kill at any
// moment leaves a program folder that starts; elsewhere a failed second rename puts the program
// folder back. Errors name the folder that could not be renamed.
std::expected<void, std::string> swap_program_folder(const std::filesystem::path& program_folder,
                                                     const std::filesystem::path& unpacked_folder);

// Run at start-up with the running program's folder: a program started from "P.old" while P is
// missing (an installation stopped between two renames) moves its folder back to P; then what an
// installation left beside P (its old version, an unfinished unpacked folder) is removed. Errors
// name the folders that could not be put back or removed.
std::expected<void, std::string> tidy_program_folder(const std::filesystem::path& running_folder);

}  // namespace veyla::update
