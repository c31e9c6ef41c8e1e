/*
 * Runs a real GTK application inside a test. HOME and the XDG folders point at one temporary
 * directory per process, and each context gets an application identifier of its own. run_app runs
 * the application on the calling thread while a separate driver thread acts on it. A
 * CriticalMessages object lives for the whole run and turns any critical GLib message into a test
 * failure.
 */
#include "shell/gtk/testing/app_runner.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "shell/gtk/gtk_backend.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_app.hpp"

namespace veyla::shell::gtk::testing {

void use_temporary_home() {
  static std::once_flag once;
  // call_once turns later calls into no-ops, so every test in the process shares one home; the
  // static TempDir outlives the lambda.
  std::call_once(once, [] {
    static veyla::testing::TempDir home;  // removed when the process ends
    const auto set = [](const char* name, const std::filesystem::path& folder) {
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      setenv(name, folder.c_str(), 1);
    };
    set("HOME", home.path());
    set("XDG_DATA_HOME", home.path() / "data");
    set("XDG_CONFIG_HOME", home.path() / "config");
    set("XDG_CACHE_HOME", home.path() / "cache");
    set("XDG_RUNTIME_DIR", home.path() / "runtime");
  });
}

AppContext test_context(std::optional<AccessTable> access) {
  static std::atomic<int> made{0};
  AppContext context = veyla::testing::program_context();
  // The process id and a per-process counter: the second context made in process 4321 gets the
  // suffix ".test.p4321n2".
  context.app_config.identifier +=
      ".test.p" + std::to_string(getpid()) + "n" + std::to_string(++made);
  if (access) context.access = std::move(*access);
  return context;
}

namespace {

// GTK and GLib report misuse as critical messages and carry on: in a test that is a failure.
class CriticalMessages {
 public:
  CriticalMessages() {
    previous_ = g_log_set_default_handler(
        [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
          if (level & G_LOG_LEVEL_CRITICAL) {
            auto* seen = static_cast<CriticalMessages*>(self);
            std::lock_guard lock(seen->mutex_);
            seen->messages_ += std::string(domain ? domain : "") + ": " + message + "\n";
          }
          // Critical or not, every message still goes to GLib's default handler and is printed as
          // usual.
          g_log_default_handler(domain, level, message, nullptr);
        },
        this);
  }
  ~CriticalMessages() {
    // The previous handler is put back before the messages are read, so later messages no longer
    // reach this object.
    g_log_set_default_handler(previous_, nullptr);
    std::lock_guard lock(mutex_);
    if (!messages_.empty()) ADD_FAILURE() << "critical messages were logged:\n" << messages_;
  }

 private:
  GLogFunc previous_;
  std::mutex mutex_;
  std::string messages_;
};

}  // namespace

int run_app(AppBuilder builder, const AppContext& context, std::function<void(App&)> driver,
            RunEventHandler on_run_event) {
  use_temporary_home();
  CriticalMessages criticals;
  std::thread driving;
  // The driver starts inside setup, only after a given setup has succeeded; if that setup fails,
  // its error is returned and no driver thread exists.
  builder.setup = [&driving, &driver, setup = builder.setup](App& app) {
    if (setup) {
      auto done = setup(app);
      if (!done) return done;
    }
    driving = std::thread([&app, &driver] {
      driver(app);
      app.exit(0);
    });
    return std::expected<void, std::string>();
  };
  GtkBackend backend({std::filesystem::read_symlink("/proc/self/exe").string()});
  auto built = backend.build(std::move(builder), context);
  if (!built) {
    ADD_FAILURE() << "the application was not built: " << built.error();
    return -1;
  }
  const int code = (*built)->run(std::move(on_run_event));
  // run returns once the application exits, which the driver asks for when it returns; a thread
  // still joinable at destruction would terminate the process.
  if (driving.joinable()) driving.join();
  return code;
}

}  // namespace veyla::shell::gtk::testing
