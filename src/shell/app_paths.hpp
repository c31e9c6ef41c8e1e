#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/app.hpp"

namespace veyla::shell {

// A file in the application data folder, which is created (with its parents) on the way; a
// failure to create it is left to the file operation that follows. nullopt when the shell has no
// such folder.
std::optional<std::filesystem::path> app_data_file(App& app, std::string_view file_name);

}  // namespace veyla::shell
