/*
 * Finds a companion program's executable and starts it detached, falling back to a window of this
 * program's when the program is absent or won't start. open_sibling_app looks on the calling
 * thread, then hands the launch to a one-off thread that holds an AppHandle. Only a launch failure
 * comes back, through app.with, to run the fallback with the running App.
 */
#include "kestrow/sibling_apps.hpp"

#include "common/ascii.hpp"
#include "common/log.hpp"
#include "platform/detached_process.hpp"
#include "platform/environment_folders.hpp"
#include "platform/scheme_handler.hpp"
#include "platform/worker_thread.hpp"

namespace veyla::kestrow {

namespace {

namespace fs = std::filesystem;

void log_line(std::string_view message) { log::line("kestrow", message); }

bool is_file(const fs::path& path) {
  // An error, such as a path that doesn't exist, counts as not a file instead of throwing.
  std::error_code error;
  return fs::is_regular_file(path, error);  // follows links
}

}  // namespace

std::optional<fs::path> find_sibling_app(const SiblingApp& sibling) {
  if (auto data_home = platform::xdg_data_home()) {
    auto local = *data_home / "Programs" / "Tolvaren" / sibling.name / sibling.exe;
    if (is_file(local)) return local;
  }
  // Another program may have taken the scheme over: that one is not ours to start.
  auto handler = platform::scheme_handler_program(sibling.scheme);
  // No registered handler, or a file name other than exe with ASCII case ignored, means our
  // program is not found this way.
  if (!handler || !equal_ignoring_ascii_case(handler->filename().string(), sibling.exe)) {
    return std::nullopt;
  }
  if (!is_file(*handler)) return std::nullopt;
  return handler;
}

shell::Result open_sibling_app(shell::App& app, const SiblingApp& sibling,
                               const FallbackOpener& fallback) {
  auto program = find_sibling_app(sibling);
  if (!program) return fallback(app);
  auto started = platform::start_detached_thread(
      [handle = app.handle(), sibling, fallback, program = *program] {
        launch_sibling_app(handle, sibling, fallback, program);
      });
  // A thread that won't start is only logged. The result is still success, and the fallback does
  // not run.
  if (!started) {
    log_line("couldn't start a thread to open " + std::string(sibling.name) + ": " +
             started.error());
  }
  return {};
}

void launch_sibling_app(const shell::AppHandle& app, const SiblingApp& sibling,
                        const FallbackOpener& fallback, const fs::path& program) {
  auto launched = platform::launch_detached(program, program.parent_path());
  if (launched) return;
  log_line(std::string(sibling.name) + " didn't open (" + launched.error() +
           "): " + program.string());
  // The fallback needs the App itself, which this thread reaches through the handle; a failing
  // fallback is only logged.
  app.with([&fallback](shell::App& running) {
    if (auto opened = fallback(running); !opened) log_line(opened.error());
  });
}

}  // namespace veyla::kestrow
