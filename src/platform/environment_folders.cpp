/*
 * Turns environment variables into folder lists: the XDG config and data search paths, the XDG
 * data home, the desktop names and the folders of $PATH. Each public function reads the
 * environment afresh and works the same way: read a variable, split it on ':' while dropping empty
 * items, and keep only the absolute paths. For the XDG lists the home folder comes first, taken
 * from its own variable or else from $HOME joined with a fixed subpath. The shared list follows,
 * or its default when that variable is unset or empty.
 */
#include "platform/environment_folders.hpp"

#include <unistd.h>

#include <cstdlib>
#include <ranges>
#include <string_view>

#include "common/ascii.hpp"

namespace veyla::platform {

namespace {

// An unset variable reads as empty, so every caller treats unset and empty alike.
std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Empty items are dropped, so "a::b:" gives {"a", "b"}. The views point into list's characters and
// are valid only while that storage lives.
std::vector<std::string_view> items(std::string_view list) {
  std::vector<std::string_view> found;
  for (const auto item : std::views::split(list, ':')) {
    if (!item.empty()) found.emplace_back(item.begin(), item.end());
  }
  return found;
}

std::vector<std::filesystem::path> absolute_folders(std::string_view list) {
  std::vector<std::filesystem::path> folders;
  for (const auto item : items(list)) {
    if (std::filesystem::path folder(item); folder.is_absolute()) folders.push_back(folder);
  }
  return folders;
}

// With XDG_DATA_HOME set to "rel" and HOME to "/home/u", the relative value is passed over and the
// result is /home/u/.local/share. With HOME empty as well, the join is the relative ".local/share"
// and no folder comes back.
std::optional<std::filesystem::path> home_folder(const char* own_variable, const char* below_home) {
  std::filesystem::path own = variable(own_variable);
  if (!own.is_absolute()) own = std::filesystem::path(variable("HOME")) / below_home;
  if (!own.is_absolute()) return std::nullopt;
  return own;
}

std::vector<std::filesystem::path> base_folders(const char* own_variable, const char* below_home,
                                                const char* shared_variable,
                                                std::string_view shared_default) {
  std::vector<std::filesystem::path> folders;
  if (auto own = home_folder(own_variable, below_home)) folders.push_back(std::move(*own));

  // The default is used only when the variable is unset or empty. A set variable whose items are
  // all relative yields no shared folders at all.
  const auto shared = variable(shared_variable);
  for (auto& folder : absolute_folders(shared.empty() ? shared_default : shared)) {
    folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace

std::vector<std::filesystem::path> xdg_config_folders() {
  return base_folders("XDG_CONFIG_HOME", ".config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

std::vector<std::filesystem::path> xdg_data_folders() {
  return base_folders("XDG_DATA_HOME", ".local/share", "XDG_DATA_DIRS",
                      "/usr/local/share:/usr/share");
}

std::optional<std::filesystem::path> xdg_data_home() {
  return home_folder("XDG_DATA_HOME", ".local/share");
}

std::vector<std::string> current_desktop_names() {
  std::vector<std::string> names;
  for (const auto item : items(variable("XDG_CURRENT_DESKTOP"))) {
    names.push_back(ascii_lower(item));
  }
  return names;
}

std::vector<std::filesystem::path> folders_in_variable(const char* name) {
  return absolute_folders(variable(name));
}

// The error_code form keeps a missing or unreadable candidate from throwing: the test just fails
// and the search moves on to the next folder.
std::optional<std::filesystem::path> program_on_path(std::string_view name) {
  for (const auto& folder : folders_in_variable("PATH")) {
    const auto candidate = folder / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace veyla::platform
