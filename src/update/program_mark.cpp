#include "update/program_mark.hpp"

#include <set>

#include "common/files.hpp"

namespace veyla::update {

namespace {

namespace fs = std::filesystem;

// The files the mark lists, and every folder on their way.
struct MarkedPaths {
  std::set<std::string> files;
  std::set<std::string> folders;
};

std::expected<MarkedPaths, std::string> read_mark(const fs::path& folder) {
  const auto mark = folder / kProgramMarkFileName;
  std::error_code ignored;
  if (!fs::is_regular_file(fs::symlink_status(mark, ignored))) {
    return std::unexpected("it has no \"" + std::string(kProgramMarkFileName) +
                           "\" that an installation of Veyla writes");
  }
  const auto text = read_whole_file(mark);
  if (!text) {
    return std::unexpected("its \"" + std::string(kProgramMarkFileName) + "\" cannot be read");
  }
  MarkedPaths paths;
  bool heading = true;
  for (std::size_t start = 0; start < text->size();) {
    const std::size_t end = std::min(text->find('\n', start), text->size());
    const std::string line = text->substr(start, end - start);
    start = end + 1;
    if (heading) {
      if (line != kProgramMarkHeading) {
        return std::unexpected("its \"" + std::string(kProgramMarkFileName) +
                               "\" is not an installation's list");
      }
      heading = false;
      continue;
    }
    if (line.empty()) continue;
    for (auto parent = fs::path(line).parent_path(); !parent.empty();
         parent = parent.parent_path()) {
      paths.folders.insert(parent.generic_string());
    }
    paths.files.insert(line);
  }
  if (heading) return std::unexpected("its \"" + std::string(kProgramMarkFileName) + "\" is empty");
  return paths;
}

}  // namespace

std::expected<void, std::string> check_own_program_folder(const fs::path& folder) {
  const auto marked = read_mark(folder);
  if (!marked) return std::unexpected(marked.error());
  std::error_code error;
  // Symbolic links are entries of their own and never followed.
  fs::recursive_directory_iterator entry(folder, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().lexically_relative(folder).generic_string();
    const bool is_folder = fs::is_directory(entry->symlink_status(error));
    if (error) break;
    const bool laid_down =
        name == kProgramMarkFileName ||
        (is_folder ? marked->folders.contains(name) : marked->files.contains(name));
    if (!laid_down) {
      return std::unexpected("it holds \"" + name + "\", which no installation of Veyla laid down");
    }
  }
  if (error) return std::unexpected("it cannot be read: " + error.message());
  return {};
}

}  // namespace veyla::update
