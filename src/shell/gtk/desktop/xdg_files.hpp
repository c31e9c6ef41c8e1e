#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace veyla::shell::gtk {

// $XDG_DATA_HOME and $XDG_CONFIG_HOME (or their defaults), as GLib read them at first use.
std::filesystem::path user_data_dir();
std::filesystem::path user_config_dir();

// The file's content; empty when it does not exist. Any other failure is an error, so that a
// file we could not read is never replaced by one without its lines.
std::expected<std::string, std::string> read_user_file(const std::filesystem::path& path);

// Writes the whole file atomically, creating missing folders (private to the user). A file that
// holds that content already is left alone: desktops watch these files and reread what changes.
Result write_user_file(const std::filesystem::path& path, std::string_view content);

}  // namespace veyla::shell::gtk
