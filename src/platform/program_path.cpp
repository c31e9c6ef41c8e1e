/*
 * read_program_path asks the system anew on each call through /proc/self/exe. program_path keeps
 * the first answer in a function-local static, failure included.
 */
#include "platform/program_path.hpp"

namespace veyla::platform {

std::optional<std::filesystem::path> read_program_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

const std::optional<std::filesystem::path>& program_path() {
  static const std::optional<std::filesystem::path> path = read_program_path();
  return path;
}

}  // namespace veyla::platform
