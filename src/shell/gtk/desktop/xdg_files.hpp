#pragma once

#include <filesystem>
#include <string_view>

#include "shell/result.hpp"

namespace veyla::shell::gtk {

// $XDG_DATA_HOME and $XDG_CONFIG_HOME (or their defaults), as GLib read them at first use.
std::filesystem::path user_data_dir();
std::filesystem::path user_config_dir();

// Writes the whole file atomically, creating missing folders (private to the user).
Result write_user_file(const std::filesystem::path& path, std::string_view content);

}  // namespace veyla::shell::gtk
