#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/path_lock.hpp"

namespace veyla::update {

// The folders an installation keeps beside the program folder P: the new version is unpacked
// into "P.new", and the running version moves to "P.old" until the next start.
std::filesystem::path unpacked_folder_for(const std::filesystem::path& program_folder);
std::filesystem::path old_folder_for(const std::filesystem::path& program_folder);

// An installation holds this lock from its first look at the program folder to its last rename,
// and a start's repairs and tidy hold it too, so the two never meet. It is the lock of the folder
// that holds the program folder, whose name never changes while the program folder's does.
std::expected<platform::PathLock, std::string> wait_for_program_folder_lock(
    const std::filesystem::path& program_folder);

// Removes a folder and all it holds; a missing folder is no error.
std::expected<void, std::string> remove_folder(const std::filesystem::path& folder);

// Removes what an installation left at `folder`: an empty folder, an unfinished installation (see
// kUnfinishedMarkFileName) or a program folder of Veyla's own (see check_own_program_folder).
// Anything else there is never touched, and the error says why; a missing folder is no error.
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
// Elsewhere a failed second rename puts the program folder back; when that fails too, both
// versions stay under their names beside it (see put_program_folder_back). Errors name the folder
// that could not be renamed.
std::expected<void, std::string> swap_program_folder(
    const std::filesystem::path& program_folder, const std::filesystem::path& unpacked_folder,
    const FolderRenames& renames = system_folder_renames());

// Run at every start, before anything asks for the program's path, with the running program's
// folder: a program of Veyla's own started from "P.old" while P is missing (an installation
// stopped between two renames) moves its folder back to P. Nothing moves while an installation
// holds the lock, or when the folder is not Veyla's. The error names the folder left where it is.
std::expected<void, std::string> put_program_folder_back(
    const std::filesystem::path& running_folder);

// Run by the instance that goes on running (not by a start that hands over to it), with its
// program folder P when it is one of Veyla's own: removes what an installation left beside P (its
// old version, an unfinished unpacked folder), where it is Veyla's too. While an installation
// holds the lock it leaves everything alone. A program run from any other folder touches
// nothing. Errors name the folders that were left alone.
std::expected<void, std::string> tidy_program_folder(const std::filesystem::path& program_folder);

}  // namespace veyla::update
