#include "update/program_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os_error.hpp"

namespace veyla::update {

namespace {

std::filesystem::path sibling(const std::filesystem::path& folder, std::string_view suffix) {
  auto name = folder.filename();
  name += suffix;
  return folder.parent_path() / name;
}

std::expected<void, std::string> rename_folder(const std::filesystem::path& from,
                                               const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return {};
  return std::unexpected("cannot rename " + from.string() + " to " + to.string() + ": " +
                         platform::os_error_text(errno));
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
  return sibling(program_folder, ".old");
}

std::expected<void, std::string> swap_program_folder(const std::filesystem::path& program_folder,
                                                     const std::filesystem::path& unpacked_folder) {
  const auto old_folder = old_folder_for(program_folder);
  // An old folder that the last start could not remove would make the first rename fail.
  if (auto removed = remove_folder(old_folder); !removed) return removed;
  if (auto moved = rename_folder(program_folder, old_folder); !moved) return moved;

  auto placed = rename_folder(unpacked_folder, program_folder);
  if (!placed) {
    if (auto restored = rename_folder(old_folder, program_folder); !restored) {
      placed = std::unexpected(placed.error() +
                               "; putting the program back failed too: " + restored.error());
    }
  }
  flush_folder(program_folder.parent_path());
  return placed;
}

std::expected<void, std::string> tidy_program_folder(const std::filesystem::path& program_folder) {
  const auto old_folder = old_folder_for(program_folder);
  std::expected<void, std::string> tidied;
  if (!is_present(program_folder) && is_present(old_folder)) {
    tidied = rename_folder(old_folder, program_folder);
    flush_folder(program_folder.parent_path());
  } else {
    tidied = remove_folder(old_folder);
  }
  if (auto removed = remove_folder(unpacked_folder_for(program_folder)); !removed) {
    tidied = std::unexpected(tidied ? removed.error() : tidied.error() + "; " + removed.error());
  }
  return tidied;
}

}  // namespace veyla::update
