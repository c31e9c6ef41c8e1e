/*
 * Locates the bundled engine program and the kestrow.json file, and reads and writes the settings
 * in engine_prefs' text format. Reading falls back to default Prefs, both false, at every failing
 * step. Saving drops any write failure.
 */
#include "kestrow/engine_settings.hpp"

#include "common/files.hpp"
#include "platform/atomic_file.hpp"
#include "shell/app_paths.hpp"

namespace veyla::kestrow {

std::optional<std::filesystem::path> engine_exe_path(shell::App& app) {
  auto folder = app.resource_dir();
  if (!folder) return std::nullopt;
  auto program = *folder / "kestrow" / "TolvarenKestrow.exe";
  std::error_code error;
  // The error_code overload does not throw. A path whose status cannot be read is treated as
  // absent.
  const auto status = std::filesystem::status(program, error);
  if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    return std::nullopt;
  }
  return program;
}

std::optional<std::filesystem::path> engine_settings_path(shell::App& app) {
  return shell::app_data_file(app, "kestrow.json");
}

Prefs read_engine_settings(shell::App& app) {
  auto path = engine_settings_path(app);
  if (!path) return {};
  auto text = read_whole_file(*path);
  if (!text) return {};
  return parse_engine_settings(*text).value_or(Prefs{});
}

void save_engine_settings(shell::App& app, bool enabled, bool autostart) {
  auto path = engine_settings_path(app);
  if (!path) return;
  (void)platform::write_file_atomically(
      *path, engine_settings_text({.enabled = enabled, .autostart = autostart}));
}

}  // namespace veyla::kestrow
