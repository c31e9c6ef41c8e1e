#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/url.hpp"
#include "shell/app_context.hpp"
#include "shell/app_handle.hpp"
#include "shell/keep_awake.hpp"
#include "shell/menu.hpp"
#include "shell/state_store.hpp"
#include "shell/updater.hpp"
#include "shell/window.hpp"

namespace veyla::shell {

struct TrayEvent {
  enum class Kind { click, double_click, enter, move, leave };
  enum class Button { left, right, middle };
  enum class ButtonState { up, down };
  Kind kind = Kind::click;
  Button button = Button::left;
  ButtonState state = ButtonState::up;
};

struct TraySpec {
  std::string id;
  IconImage icon;
  std::string tooltip;
  std::shared_ptr<Menu> menu;
  bool menu_on_left_click = false;
  std::function<void(const TrayEvent&)> on_event;
};

struct MessageDialog {
  enum class Kind { info, warning };
  Kind kind = Kind::info;
  std::string title;
  std::string message;
  // No labels: a single OK button. Otherwise the yes and no buttons' labels.
  std::optional<std::pair<std::string, std::string>> yes_no;
};

struct Notification {
  std::string title;
  std::string body;
  std::map<std::string, std::string> extra;  // handed back with the notification's actions
};

// The deep-link plug-in.
class DeepLinks {
 public:
  virtual ~DeepLinks() = default;
  virtual Result register_scheme(const std::string& scheme) = 0;
  // The links the program was started with (none: nullopt).
  virtual std::expected<std::optional<std::vector<Url>>, std::string> current_links() = 0;
  // Listener of the new-URL event; the payload is a JSON array of URL texts.
  virtual void on_open_urls(std::function<void(const nlohmann::json& payload)> listener) = 0;
  // A start's argument list (program path first): exactly one link of a registered scheme after
  // the program path becomes the current link and is emitted as a new-URL event.
  virtual void handle_cli_arguments(const std::vector<std::string>& arguments) = 0;
};

// The start-at-login plug-in.
class StartAtLogin {
 public:
  virtual ~StartAtLogin() = default;
  virtual Result enable() = 0;
  virtual Result disable() = 0;
  virtual std::expected<bool, std::string> is_enabled() = 0;
};

// The running application as handlers and workers see it. Handlers, commands and tasks use it
// by reference; a thread that nobody joins holds its handle() instead.
class App {
 public:
  virtual ~App() = default;

  virtual AppHandle handle() = 0;

  virtual const AppContext& context() const = 0;
  virtual const StateStore& state() const = 0;
  virtual Clock& clock() = 0;

  virtual std::shared_ptr<Window> window(const std::string& label) = 0;
  // Builds the window on the event-loop thread; from another thread the call waits for it.
  virtual std::expected<std::shared_ptr<Window>, std::string> build_window(WindowSpec spec) = 0;
  virtual std::expected<std::vector<Monitor>, std::string> monitors() = 0;

  virtual std::expected<std::shared_ptr<MenuItem>, std::string> create_menu_item(
      MenuItemSpec spec) = 0;
  virtual std::expected<std::shared_ptr<MenuEntry>, std::string> create_separator() = 0;
  virtual std::expected<std::shared_ptr<MenuEntry>, std::string> create_about_item(
      std::string label, std::string app_name) = 0;
  virtual std::expected<std::shared_ptr<MenuEntry>, std::string> create_submenu(
      std::string label, std::vector<std::shared_ptr<MenuEntry>> entries) = 0;
  virtual std::expected<std::shared_ptr<Menu>, std::string> create_menu(
      std::vector<std::shared_ptr<MenuEntry>> entries) = 0;
  virtual Result create_tray(TraySpec spec) = 0;

  // Shows the dialog without blocking; the answer (true for OK or yes) reaches `on_answer` on a
  // worker thread, where it may block.
  virtual void show_message_dialog(MessageDialog dialog,
                                   std::function<void(bool)> on_answer = {}) = 0;
  virtual Result show_notification(Notification notification) = 0;
  // Listener of notification actions ("tap" for the notification itself).
  virtual void on_notification_action(
      std::function<void(const std::string& action, const std::map<std::string, std::string>&)>
          listener) = 0;

  virtual DeepLinks* deep_links() = 0;  // nullptr when the plug-in is not registered
  virtual StartAtLogin& start_at_login() = 0;
  // A new request to keep the system awake, withdrawn when it goes; `who` and `why` are what the
  // system shows for it. Nothing is asked of the system before its first use.
  virtual std::unique_ptr<KeepAwake> keep_awake(std::string who, std::string why) = 0;
  // A new updater from the context's settings; an error when they don't make one.
  virtual std::expected<std::unique_ptr<Updater>, std::string> build_updater() = 0;
  virtual Result open_url(const std::string& url) = 0;  // the system's default handler

  virtual std::optional<std::filesystem::path> app_data_dir() = 0;
  virtual std::optional<std::filesystem::path> resource_dir() = 0;

  // Runs the function on the event-loop thread.
  virtual void post(std::function<void()> job) = 0;
  // Runs the function as a task of the worker pool.
  virtual void spawn(std::function<void()> task) = 0;
  // Asks the event loop to end with the exit code (goes through the run-event handler).
  virtual void exit(int code) = 0;
  virtual void restart() = 0;
};

}  // namespace veyla::shell
