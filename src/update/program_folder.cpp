#include "update/program_folder.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/atomic_file.hpp"
#include "platform/os_error.hpp"
#include "update/program_mark.hpp"

namespace veyla::update {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOldSuffix = ".old";

fs::path sibling(const fs::path& folder, std::string_view suffix) {
  auto name = folder.filename();
  name += suffix;
  return folder.parent_path() / name;
}

std::expected<void, std::string> rename_folder(const FolderRenames& renames, const fs::path& from,
                                               const fs::path& to) {
  const int error = renames.rename(from, to);
  if (error == 0) return {};
  return std::unexpected("cannot rename " + from.string() + " to " + to.string() + ": " +
                         platform::os_error_text(error));
}

int errno_of(int result) { return result == 0 ? 0 : errno; }

enum class Exchange { done, unsupported };

// Swaps two folders' names in one step, so a kill at any moment leaves the program folder in
// place. Some file systems can't; the caller then falls back to two renames.
std::expected<Exchange, std::string> exchange_folders(const FolderRenames& renames,
                                                      const fs::path& first,
                                                      const fs::path& second) {
  const int error = renames.exchange(first, second);
  if (error == 0) return Exchange::done;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return Exchange::unsupported;
  return std::unexpected("cannot exchange the names of " + first.string() + " and " +
                         second.string() + ": " + platform::os_error_text(error));
}

// Two renames with a moment between them when the program folder is missing; a start from the
// old folder in that moment's aftermath puts it back (see tidy_program_folder).
std::expected<void, std::string> swap_by_renames(const FolderRenames& renames,
                                                 const fs::path& program_folder,
                                                 const fs::path& unpacked_folder,
                                                 const fs::path& old_folder) {
  if (auto moved = rename_folder(renames, program_folder, old_folder); !moved) return moved;
  auto placed = rename_folder(renames, unpacked_folder, program_folder);
  if (!placed) {
    if (auto restored = rename_folder(renames, old_folder, program_folder); !restored) {
      placed = std::unexpected(placed.error() +
                               "; putting the program back failed too: " + restored.error());
    }
  }
  return placed;
}

bool is_present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

bool is_empty_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error)) && fs::is_empty(path, error) && !error;
}

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(fs::symlink_status(path, ignored));
}

std::expected<void, std::string> check_own_folder(const fs::path& folder) {
  if (!is_folder(folder)) return std::unexpected("it is not a folder");
  return check_own_program_folder(folder);
}

// The mark that makes the folder known as Veyla's goes last, so a removal cut short leaves a
// folder that the next tidy still knows.
std::expected<void, std::string> remove_marked_folder(const fs::path& folder,
                                                      std::string_view mark) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename() == mark) continue;
    if (auto removed = remove_folder(entry.path()); !removed) return removed;
  }
  if (error) return std::unexpected("cannot read " + folder.string() + ": " + error.message());
  return remove_folder(folder);
}

// What a start repairs and tidies is left alone while an installation holds the lock.
std::expected<std::optional<platform::PathLock>, std::string> try_program_folder_lock(
    const fs::path& program_folder) {
  return platform::PathLock::try_take(program_folder.parent_path());
}

// Both failures are kept: the first is usually the cause of what follows.
void add_failure(std::expected<void, std::string>& failures,
                 const std::expected<void, std::string>& step) {
  if (step) return;
  failures = std::unexpected(failures ? step.error() : failures.error() + "; " + step.error());
}

}  // namespace

std::expected<platform::PathLock, std::string> wait_for_program_folder_lock(
    const fs::path& program_folder) {
  return platform::PathLock::wait_for(program_folder.parent_path());
}

std::expected<void, std::string> remove_folder(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  if (!error) return {};
  return std::unexpected("cannot remove " + folder.string() + ": " + error.message());
}

std::expected<void, std::string> remove_leftover(const fs::path& folder) {
  if (!is_present(folder)) return {};
  if (is_empty_folder(folder)) return remove_folder(folder);
  if (is_folder(folder) && is_unfinished_installation(folder)) {
    return remove_marked_folder(folder, kUnfinishedMarkFileName);
  }
  if (auto own = check_own_folder(folder); !own) {
    return std::unexpected(folder.string() +
                           " is not Veyla's, so it is left alone: " + own.error());
  }
  return remove_marked_folder(folder, kProgramMarkFileName);
}

const FolderRenames& system_folder_renames() {
  static const FolderRenames renames{
      .exchange =
          [](const fs::path& first, const fs::path& second) {
            return errno_of(
                renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE));
          },
      .rename = [](const fs::path& from,
                   const fs::path& to) { return errno_of(std::rename(from.c_str(), to.c_str())); },
  };
  return renames;
}

fs::path unpacked_folder_for(const fs::path& program_folder) {
  return sibling(program_folder, ".new");
}

fs::path old_folder_for(const fs::path& program_folder) {
  return sibling(program_folder, kOldSuffix);
}

std::expected<void, std::string> swap_program_folder(const fs::path& program_folder,
                                                     const fs::path& unpacked_folder,
                                                     const FolderRenames& renames) {
  const auto old_folder = old_folder_for(program_folder);
  // An old folder that the last start could not remove would make the first rename fail.
  if (auto removed = remove_leftover(old_folder); !removed) return removed;

  std::expected<void, std::string> swapped;
  const auto exchanged = exchange_folders(renames, unpacked_folder, program_folder);
  if (!exchanged) {
    swapped = std::unexpected(exchanged.error());
  } else if (*exchanged == Exchange::unsupported) {
    swapped = swap_by_renames(renames, program_folder, unpacked_folder, old_folder);
  } else {
    // The new version is in place. The unpacked folder's name now holds the running version; if
    // it can't move on, the next start's tidy removes it under that name.
    (void)rename_folder(renames, unpacked_folder, old_folder);
  }
  platform::sync_folder(program_folder.parent_path());
  return swapped;
}

std::expected<void, std::string> put_program_folder_back(const fs::path& running_folder) {
  const auto name = running_folder.filename().string();
  if (!name.ends_with(kOldSuffix)) return {};
  const auto program_folder =
      running_folder.parent_path() / name.substr(0, name.size() - kOldSuffix.size());
  if (is_present(program_folder) || !check_own_folder(running_folder)) return {};

  auto lock = try_program_folder_lock(program_folder);
  if (!lock) return std::unexpected(lock.error());
  // Under the lock the names are looked at again: an installation may just have ended.
  if (!*lock || is_present(program_folder)) return {};
  if (auto restored = rename_folder(system_folder_renames(), running_folder, program_folder);
      !restored) {
    return restored;
  }
  platform::sync_folder(program_folder.parent_path());
  return {};
}

std::expected<void, std::string> tidy_program_folder(const fs::path& program_folder) {
  // Only a folder of Veyla's own has leftovers of Veyla's beside it.
  if (!check_own_folder(program_folder)) return {};
  const auto old_folder = old_folder_for(program_folder);
  const auto unpacked_folder = unpacked_folder_for(program_folder);
  if (!is_present(old_folder) && !is_present(unpacked_folder)) return {};

  auto lock = try_program_folder_lock(program_folder);
  if (!lock) return std::unexpected(lock.error());
  if (!*lock) return {};  // an installation is under way; its leftovers wait for the next start
  std::expected<void, std::string> tidied;
  add_failure(tidied, remove_leftover(old_folder));
  add_failure(tidied, remove_leftover(unpacked_folder));
  return tidied;
}

}  // namespace veyla::update
