#include "update/program_folder.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os_error.hpp"

namespace veyla::update {

namespace {

constexpr std::string_view kOldSuffix = ".old";

std::filesystem::path sibling(const std::filesystem::path& folder, std::string_view suffix) {
  auto name = folder.filename();
  name += suffix;
  return folder.parent_path() / name;
}

std::string rename_error(const std::filesystem::path& from, const std::filesystem::path& to,
                         int error) {
  return "cannot rename " + from.string() + " to " + to.string() + ": " +
         platform::os_error_text(error);
}

std::expected<void, std::string> rename_folder(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::unexpected(rename_error(from, to, errno));
}

enum class Exchange { done, unsupported };

// Swaps two folders' names in one step, so a kill at any moment leaves the program folder in
// place. Some file systems can't; the caller then falls back to two renames.
std::expected<Exchange, std::string> exchange_folders(const std::filesystem::path& first,
                                                      const std::filesystem::path& second) {
  if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
    return Exchange::done;
  }
  const int error = errno;
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return Exchange::unsupported;
  return std::unexpected(rename_error(first, second, error));
}

// Two renames with a moment between them when the program folder is missing; a start from the
// old folder in that moment's aftermath puts it back (see tidy_program_folder).
std::expected<void, std::string> swap_by_renames(const std::filesystem::path& program_folder,
                                                 const std::filesystem::path& unpacked_folder,
                                                 const std::filesystem::path& old_folder) {
  if (auto moved = rename_folder(program_folder, old_folder); !moved) return moved;
  auto placed = rename_folder(unpacked_folder, program_folder);
  if (!placed) {
    if (auto restored = rename_folder(old_folder, program_folder); !restored) {
      placed = std::unexpected(placed.error() +
                               "; putting the program back failed too: " + restored.error());
    }
  }
  return placed;
}

// Makes the renames in the folder survive a power loss.
void flush_folder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool is_present(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

std::expected<void, std::string> remove_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (!error) return {};
  return std::unexpected("cannot remove " + folder.string() + ": " + error.message());
}

std::filesystem::path unpacked_folder_for(const std::filesystem::path& program_folder) {
  return sibling(program_folder, ".new");
}

std::filesystem::path old_folder_for(const std::filesystem::path& program_folder) {
  return sibling(program_folder, kOldSuffix);
}

std::expected<void, std::string> swap_program_folder(const std::filesystem::path& program_folder,
                                                     const std::filesystem::path& unpacked_folder) {
  const auto old_folder = old_folder_for(program_folder);
  // An old folder that the last start could not remove would make the first rename fail.
  if (auto removed = remove_folder(old_folder); !removed) return removed;

  std::expected<void, std::string> swapped;
  const auto exchanged = exchange_folders(unpacked_folder, program_folder);
  if (!exchanged) {
    swapped = std::unexpected(exchanged.error());
  } else if (*exchanged == Exchange::done) {
    // The unpacked folder now holds the running version; a kill before this rename leaves it to
    // the next start's tidy.
    swapped = rename_folder(unpacked_folder, old_folder);
  } else {
    swapped = swap_by_renames(program_folder, unpacked_folder, old_folder);
  }
  flush_folder(program_folder.parent_path());
  return swapped;
}

std::expected<void, std::string> tidy_program_folder(const std::filesystem::path& running_folder) {
  auto program_folder = running_folder;
  if (const auto name = running_folder.filename().string(); name.ends_with(kOldSuffix)) {
    const auto left_out = running_folder.parent_path() /
                          name.substr(0, name.size() - std::string_view(kOldSuffix).size());
    if (!is_present(left_out)) {
      if (auto restored = rename_folder(running_folder, left_out); !restored) return restored;
      flush_folder(left_out.parent_path());
      program_folder = left_out;
    }
  }
  auto tidied = remove_folder(old_folder_for(program_folder));
  if (auto removed = remove_folder(unpacked_folder_for(program_folder)); !removed) {
    tidied = std::unexpected(tidied ? removed.error() : tidied.error() + "; " + removed.error());
  }
  return tidied;
}

}  // namespace veyla::update
