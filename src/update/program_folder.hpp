#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace veyla::update {

// The folders an installation keeps beside the program folder P: the new version is unpacked
// into "P.new", and the running version moves to "P.old" until the next start.
std::filesystem::path unpacked_folder_for(const std::filesystem::path& program_folder);
std::filesystem::path old_folder_for(const std::filesystem::path& program_folder);

// Removes a folder and all it holds; a missing folder is no error.
std::expected<void, std::string> remove_folder(const std::filesystem::path& folder);

// Removes what an installation left at `folder`: an empty folder, or a program folder of Veyla's
// own (see check_own_program_folder). Anything else there is never touched, and the error says
// why; a missing folder is no error.
std::expected<void, std::string> remove_leftover(const std::filesystem::path& folder);

// How a swap changes names: each call gives 0 or an errno value. `exchange` swaps two names in
// one step and gives EINVAL, ENOSYS or ENOTSUP where the file system can't. Tests replace it to
// make a step fail.
struct FolderRenames {
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> exchange;
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;
};
const FolderRenames& system_folder_renames();

// Puts the unpacked folder in the program folder's place and the running version at the old
// folder's name (a leftover there goes first; one that isn't Veyla's makes the swap fail). Where
// the file system can, the two change names in one step, so a kill at any moment leaves a
// program folder that starts, and once they have the new version is installed, even when the
// running version can't take the old folder's name (the next start's tidy removes it then).
// Elsewhere a failed second rename puts the program folder back. Errors name the folder that
// could not be renamed.
std::expected<void, std::string> swap_program_folder(
    const std::filesystem::path& program_folder, const std::filesystem::path& unpacked_folder,
    const FolderRenames& renames = system_folder_renames());

// Run at start-up with the running program's folder, when it is one of Veyla's own: a program
// started from "P.old" while P is missing (an installation stopped between two renames) moves
// its folder back to P; then what an installation left beside P (its old version, an unfinished
// unpacked folder) is removed, where it is Veyla's too. A program run from any other folder
// touches nothing. Errors name the folders that could not be put back or were left alone.
std::expected<void, std::string> tidy_program_folder(const std::filesystem::path& running_folder);

}  // namespace veyla::update
