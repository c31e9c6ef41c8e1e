#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyla::platform {

// The XDG base folders, most important first, read from the environment on every call. An unset,
// empty or relative variable counts as absent and takes its documented default; relative entries
// of a list are passed over.
std::vector<std::filesystem::path> xdg_config_folders();  // $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS
std::vector<std::filesystem::path> xdg_data_folders();    // $XDG_DATA_HOME, $XDG_DATA_DIRS
std::optional<std::filesystem::path> xdg_data_home();     // none without it and without $HOME

// The names in $XDG_CURRENT_DESKTOP, lower-cased, in their order.
std::vector<std::string> current_desktop_names();

// The absolute folders in a ':'-separated variable such as $PATH, in their order.
std::vector<std::filesystem::path> folders_in_variable(const char* name);

// The first file of that name in a folder of $PATH that this process may run.
std::optional<std::filesystem::path> program_on_path(std::string_view name);

}  // namespace veyla::platform
