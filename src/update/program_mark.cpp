/*
 * Decides whether a folder holds only what an installation of Veyla laid down, by reading the list
 * in its kProgramMarkFileName and walking every entry against it, and creates or removes the
 * separate mark that flags an installation as unfinished. read_mark checks the first line against
 * kProgramMarkHeading and turns each later line into a file plus the folders on its way;
 * check_marked_folder refuses any entry the list doesn't account for. The two public checks differ
 * only in whether the unfinished mark may be present.
 */
#include "update/program_mark.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ranges>
#include <set>

#include "common/files.hpp"
#include "platform/atomic_file.hpp"
#include "platform/os_error.hpp"

namespace veyla::update {

namespace {

namespace fs = std::filesystem;

// The files the mark lists, and every folder on their way.
struct MarkedPaths {
  std::set<std::string> files;
  std::set<std::string> folders;
};

std::string mark_name() { return "\"" + std::string(kProgramMarkFileName) + "\""; }

// A name the mark may list: relative, inside the folder, and spelled one way only.
bool is_plain_relative_name(std::string_view line) {
  // Every "/"-separated part must be non-empty and neither "." nor "..", so "a//b", "/x", "x/" and
  // "a/../b" all fail.
  if (line.empty() || line.contains('\\')) return false;
  for (const auto segment : line | std::views::split('/')) {
    const std::string_view part(segment.begin(), segment.end());
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

void add_marked(MarkedPaths& paths, const std::string& line) {
  // For "kestrow/bin/tool" this adds the folders "kestrow" and "kestrow/bin", then the file, so
  // the walk accepts each folder on the way.
  for (std::size_t slash = line.find('/'); slash != std::string::npos;
       slash = line.find('/', slash + 1)) {
    paths.folders.insert(line.substr(0, slash));
  }
  paths.files.insert(line);
}

bool is_regular_file_at(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(fs::symlink_status(path, ignored));
}

std::expected<MarkedPaths, std::string> read_mark(const fs::path& folder) {
  const auto mark = folder / kProgramMarkFileName;
  if (!is_regular_file_at(mark)) {
    return std::unexpected("it has no " + mark_name() + " that an installation of Veyla writes");
  }
  const auto text = read_whole_file(mark);
  if (!text) return std::unexpected("its " + mark_name() + " cannot be read");
  if (text->empty()) return std::unexpected("its " + mark_name() + " is empty");

  MarkedPaths paths;
  bool heading = true;
  for (std::size_t start = 0; start < text->size();) {
    // find gives npos on the last line and min clamps it; a final newline ends the loop with no
    // empty line, but a blank line in the middle is refused as not plain.
    const std::size_t end = std::min(text->find('\n', start), text->size());
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    if (heading) {
      if (line != kProgramMarkHeading) {
        return std::unexpected("its " + mark_name() + " is not an installation's list");
      }
      heading = false;
    } else if (is_plain_relative_name(line)) {
      add_marked(paths, line);
    } else {
      return std::unexpected("its " + mark_name() + " lists \"" + line +
                             "\", which is not a plain name inside the folder");
    }
  }
  return paths;
}

std::expected<void, std::string> check_marked_folder(const fs::path& folder,
                                                     bool unfinished_allowed) {
  const auto marked = read_mark(folder);
  if (!marked) return std::unexpected(marked.error());
  std::error_code error;
  // Symbolic links are entries of their own and never followed.
  fs::recursive_directory_iterator entry(folder, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().lexically_relative(folder).generic_string();
    // symlink_status counts a link to a folder as a file, so the list must name it as one; an
    // error here stops the walk and is reported below.
    const bool is_folder = fs::is_directory(entry->symlink_status(error));
    if (error) break;
    // The mark is always allowed, and the unfinished mark only for check_unpacked_program_folder
    // and only when it isn't a folder; anything else must be in the set for its kind.
    const bool laid_down =
        name == kProgramMarkFileName ||
        (unfinished_allowed && name == kUnfinishedMarkFileName && !is_folder) ||
        (is_folder ? marked->folders.contains(name) : marked->files.contains(name));
    if (!laid_down) {
      return std::unexpected("it holds \"" + name + "\", which no installation of Veyla laid down");
    }
  }
  if (error) return std::unexpected("it cannot be read: " + error.message());
  return {};
}

}  // namespace

std::expected<void, std::string> check_own_program_folder(const fs::path& folder) {
  return check_marked_folder(folder, false);
}

std::expected<void, std::string> check_unpacked_program_folder(const fs::path& folder) {
  return check_marked_folder(folder, true);
}

bool is_unfinished_installation(const fs::path& folder) {
  return is_regular_file_at(folder / kUnfinishedMarkFileName);
}

std::expected<void, std::string> mark_unfinished(const fs::path& folder) {
  const auto mark = folder / kUnfinishedMarkFileName;
  // O_EXCL makes creation fail when anything already has the mark's name, so a second call on one
  // folder reports an error.
  const int fd = open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return std::unexpected("cannot create " + mark.string() + ": " +
                           platform::os_error_text(errno));
  }
  close(fd);
  platform::sync_folder(folder);
  return {};
}

std::expected<void, std::string> unmark_unfinished(const fs::path& folder) {
  const auto mark = folder / kUnfinishedMarkFileName;
  // Without an earlier mark_unfinished the unlink fails and an error is returned.
  if (unlink(mark.c_str()) != 0) {
    return std::unexpected("cannot remove " + mark.string() + ": " +
                           platform::os_error_text(errno));
  }
  platform::sync_folder(folder);
  return {};
}

}  // namespace veyla::update
