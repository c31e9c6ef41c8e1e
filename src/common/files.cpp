/*
 * Reads a regular file as raw bytes into a string, giving nullopt when the path is not a regular
 * file, cannot be opened or fails mid-read.
 */
#include "common/files.hpp"

#include <fstream>
#include <iterator>

namespace veyla {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace veyla
