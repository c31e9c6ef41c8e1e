/*
 * Builds a path in the application data folder, creating the folder first and ignoring any error
 * from that step.
 */
#include "shell/app_paths.hpp"

#include <system_error>

namespace veyla::shell {

std::optional<std::filesystem::path> app_data_file(App& app, std::string_view file_name) {
  auto folder = app.app_data_dir();
  if (!folder) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  return *folder / file_name;
}

}  // namespace veyla::shell
