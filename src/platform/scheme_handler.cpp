#include "platform/scheme_handler.hpp"

#include <string>
#include <vector>

#include "platform/desktop_entry_reader.hpp"
#include "platform/environment_folders.hpp"
#include "platform/key_file.hpp"

namespace veyla::platform {

namespace {

using Paths = std::vector<std::filesystem::path>;

constexpr std::string_view kDefaultsGroup = "Default Applications";
constexpr std::string_view kCacheGroup = "MIME Cache";

Paths application_folders() {
  auto folders = xdg_data_folders();
  for (auto& folder : folders) folder /= "applications";
  return folders;
}

// In each folder the lists of the current desktops come before the common one.
Paths association_lists(const Paths& applications) {
  auto folders = xdg_config_folders();
  folders.insert(folders.end(), applications.begin(), applications.end());
  const auto desktops = current_desktop_names();
  Paths lists;
  for (const auto& folder : folders) {
    for (const auto& desktop : desktops) lists.push_back(folder / (desktop + "-mimeapps.list"));
    lists.push_back(folder / "mimeapps.list");
  }
  return lists;
}

Paths mime_caches(const Paths& applications) {
  Paths caches;
  for (const auto& folder : applications) caches.push_back(folder / "mimeinfo.cache");
  return caches;
}

// The file of a desktop id within one applications folder, where each '-' of the id may stand
// for a subfolder: "vendor-app.desktop" may be "vendor/app.desktop".
std::optional<std::filesystem::path> entry_file_in(const std::filesystem::path& folder,
                                                   std::string_view id) {
  std::error_code error;
  if (std::filesystem::is_regular_file(folder / id, error)) return folder / id;
  for (auto dash = id.find('-'); dash != std::string_view::npos; dash = id.find('-', dash + 1)) {
    const auto subfolder = id.substr(0, dash);
    if (subfolder.empty() || subfolder == "." || subfolder == ".." ||
        !std::filesystem::is_directory(folder / subfolder, error)) {
      continue;
    }
    if (auto file = entry_file_in(folder / subfolder, id.substr(dash + 1))) return file;
  }
  return std::nullopt;
}

// The first folder's file counts, even when it is hidden or broken: that is how a user's entry
// hides the system's one of the same id.
std::optional<std::filesystem::path> installed_entry(std::string_view id,
                                                     const Paths& applications) {
  if (id.find('/') != std::string_view::npos) return std::nullopt;
  for (const auto& folder : applications) {
    if (auto file = entry_file_in(folder, id)) return file;
  }
  return std::nullopt;
}

// A path must be absolute: a relative one would depend on a working folder nobody chose.
std::optional<std::filesystem::path> program_path(const std::string& word) {
  if (word.find('/') == std::string::npos) return program_on_path(word);
  std::filesystem::path program(word);
  if (!program.is_absolute()) return std::nullopt;
  return program;
}

std::optional<std::filesystem::path> entry_program(std::string_view id, const Paths& applications) {
  const auto file = installed_entry(id, applications);
  if (!file) return std::nullopt;
  const auto entry = read_key_file(*file);
  if (!entry) return std::nullopt;
  const auto word = application_program_word(*entry);
  if (!word) return std::nullopt;
  return program_path(*word);
}

// The program of the first usable id listed for the type, the files tried in their order.
std::optional<std::filesystem::path> listed_program(const Paths& files, std::string_view group,
                                                    std::string_view mime_type,
                                                    const Paths& applications) {
  for (const auto& file : files) {
    const auto associations = read_key_file(file);
    if (!associations) continue;
    for (const auto& id : associations->list(group, mime_type)) {
      if (auto program = entry_program(id, applications)) return program;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> scheme_handler_program(std::string_view scheme) {
  const std::string mime_type = "x-scheme-handler/" + std::string(scheme);
  const auto applications = application_folders();
  if (auto program = listed_program(association_lists(applications), kDefaultsGroup, mime_type,
                                    applications)) {
    return program;
  }
  return listed_program(mime_caches(applications), kCacheGroup, mime_type, applications);
}

}  // namespace veyla::platform
