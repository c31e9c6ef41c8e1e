/*
 * Start at login through an XDG autostart entry: enable writes a desktop entry whose Exec runs the
 * executable with the launch arguments, disable removes it, and is_enabled only checks that the
 * file exists. Each call computes the path afresh from user_config_dir.
 */
#include "shell/gtk/desktop/xdg_start_at_login.hpp"

#include <system_error>

#include "shell/gtk/desktop/desktop_entry.hpp"
#include "shell/gtk/desktop/xdg_files.hpp"

namespace veyla::shell::gtk {

XdgStartAtLogin::XdgStartAtLogin(std::string identifier, std::string product_name,
                                 std::filesystem::path executable,
                                 std::vector<std::string> launch_arguments)
    : identifier_(std::move(identifier)),
      product_name_(std::move(product_name)),
      executable_(std::move(executable)),
      launch_arguments_(std::move(launch_arguments)) {}

std::filesystem::path XdgStartAtLogin::entry_path() const {
  return user_config_dir() / "autostart" / (identifier_ + ".desktop");
}

Result XdgStartAtLogin::enable() {
  // The autostart folder is created if missing; an entry that already holds this text is left as
  // it is.
  return write_user_file(entry_path(),
                         desktop_entry_text({
                             {"Type", "Application"},
                             {"Name", product_name_},
                             {"Exec", exec_command_line(executable_, launch_arguments_)},
                             {"Terminal", "false"},
                         }));
}

Result XdgStartAtLogin::disable() {
  std::error_code error;
  // std::filesystem::remove reports a missing file by returning false without setting error.
  std::filesystem::remove(entry_path(), error);  // a missing entry is no error
  if (error)
    return std::unexpected("couldn't remove " + entry_path().string() + ": " + error.message());
  return {};
}

std::expected<bool, std::string> XdgStartAtLogin::is_enabled() {
  std::error_code error;
  // error is set only when the check itself fails, such as a permission problem; absence is false.
  // The entry's content is not checked.
  const bool exists = std::filesystem::exists(entry_path(), error);
  if (error)
    return std::unexpected("couldn't look for " + entry_path().string() + ": " + error.message());
  return exists;
}

}  // namespace veyla::shell::gtk
