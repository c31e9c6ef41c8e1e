#include "shell/gtk/desktop/xdg_files.hpp"

#include <glib.h>

#include <cerrno>
#include <string>

#include "platform/atomic_file.hpp"
#include "platform/os_error.hpp"

namespace veyla::shell::gtk {

std::filesystem::path user_data_dir() { return g_get_user_data_dir(); }

std::filesystem::path user_config_dir() { return g_get_user_config_dir(); }

Result write_user_file(const std::filesystem::path& path, std::string_view content) {
  const auto folder = path.parent_path().string();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return std::unexpected("couldn't create the folder " + folder + ": " +
                           platform::os_error_text(errno));
  }
  return platform::write_file_atomically(path, content);
}

}  // namespace veyla::shell::gtk
