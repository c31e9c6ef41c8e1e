#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "shell/app.hpp"
#include "shell/command.hpp"

namespace veyla::shell {

inline constexpr int kRestartExitCode = 2147483647;

struct ExitRequest {
  std::optional<int> code;  // none: the last window closed
  bool prevent = false;     // set by the handler; ignored for the restart code
};
struct ExitEvent {};
using RunEvent = std::variant<ExitRequest, ExitEvent>;

// Plug-ins, registered in order, with the program's settings.
struct SingleInstancePlugin {
  std::function<void(App&, std::vector<std::string> arguments, std::string working_folder)>
      on_second_instance;
};
struct DeepLinkPlugin {};
struct WindowStatePlugin {
  enum Flag : std::uint32_t {
    size = 1,
    position = 2,
    maximized = 4,
    visible = 8,
    decorations = 16,
    fullscreen = 32,
  };
  std::uint32_t remembered = 0;
  std::set<std::string> excluded_labels;
  std::string file_name;
};
struct OpenerPlugin {};
struct DialogPlugin {};
struct StartAtLoginPlugin {
  std::vector<std::string> launch_arguments;
};
struct NotificationPlugin {};
struct UpdaterPlugin {
  // Makes an updater from the context's updater settings; an error when they don't make one.
  std::function<std::expected<std::unique_ptr<Updater>, std::string>(const AppContext&)> make;
};
using Plugin = std::variant<SingleInstancePlugin, DeepLinkPlugin, WindowStatePlugin, OpenerPlugin,
                            DialogPlugin, StartAtLoginPlugin, NotificationPlugin, UpdaterPlugin>;

using CommandHandler = std::function<bool(App&, CommandCall)>;  // false: no such command
using SetupHandler = std::function<std::expected<void, std::string>(App&)>;
using MenuHandler = std::function<void(App&, const std::string& id)>;
using RunEventHandler = std::function<void(App&, RunEvent&)>;

// Records what the application is made of; a backend turns it into a running application.
struct AppBuilder {
  std::vector<Plugin> plugins;
  StateStore state;
  CommandHandler on_command;
  SetupHandler setup;
  MenuHandler on_menu;

  AppBuilder& plugin(Plugin p) {
    plugins.push_back(std::move(p));
    return *this;
  }
  template <typename T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    state.manage(std::move(value));
    return *this;
  }
};

class BuiltApp {
 public:
  virtual ~BuiltApp() = default;
  // Runs the event loop on this thread: calls the setup routine first, then delivers events.
  // Returns the process's exit code once the loop has ended.
  virtual int run(RunEventHandler on_run_event) = 0;
};

// A web-view shell implementation (GTK here; a fake in tests).
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::expected<std::unique_ptr<BuiltApp>, std::string> build(AppBuilder builder,
                                                                      AppContext context) = 0;
};

}  // namespace veyla::shell
