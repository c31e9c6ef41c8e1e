/*
 * XDG user files through GLib: the folders come from GLib's XDG lookups, a read treats a missing
 * file as empty and any other failure as an error, and a write skips content that is already
 * there, creates the folder with mode 0700 and then replaces the file atomically.
 */
#include "shell/gtk/desktop/xdg_files.hpp"

#include <glib.h>

#include <cerrno>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/os_error.hpp"

namespace veyla::shell::gtk {

namespace {

// Whether the file exists and holds exactly the content. What cannot be read is written anyway:
// the write then says what is wrong with the file.
bool holds(const std::filesystem::path& path, std::string_view content) {
  // Any read failure makes this false, so the write goes ahead and reports the actual problem.
  g_autofree char* existing = nullptr;
  gsize length = 0;
  return g_file_get_contents(path.c_str(), &existing, &length, nullptr) &&
         std::string_view(existing, length) == content;
}

}  // namespace

std::filesystem::path user_data_dir() { return g_get_user_data_dir(); }

std::filesystem::path user_config_dir() { return g_get_user_config_dir(); }

std::expected<std::string, std::string> read_user_file(const std::filesystem::path& path) {
  g_autofree char* content = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  if (g_file_get_contents(path.c_str(), &content, &length, &error)) {
    return std::string(content, length);
  }
  // A missing file is empty content, so the first registration creates mimeapps.list from nothing.
  if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) return std::string();
  return std::unexpected("couldn't read " + path.string() + ": " + error->message);
}

Result write_user_file(const std::filesystem::path& path, std::string_view content) {
  // Registering the same scheme twice, or enabling start at login twice, rewrites nothing.
  if (holds(path, content)) return {};
  const auto folder = path.parent_path().string();
  // Fails, for example, when a plain file stands where a folder belongs; errno then says why.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return std::unexpected("couldn't create the folder " + folder + ": " +
                           platform::os_error_text(errno));
  }
  return platform::write_file_atomically(path, content);
}

}  // namespace veyla::shell::gtk
