#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.hpp"
#include "shell/access.hpp"
#include "shell/builder.hpp"
#include "shell/menu_model.hpp"
#include "shell/window_registry.hpp"

namespace veyla::testing {

// Every shell operation the program asks for, in order ("menu_item kes_state", "tray tray",
// "window main", ...), so tests can check what happened and in which order.
class OperationLog {
 public:
  void add(std::string entry);
  std::vector<std::string> entries() const;
  // Position of the first entry, or -1.
  int position(const std::string& entry) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(shell::WindowSpec spec);

  const std::string& label() const override { return spec.label; }
  shell::Result show() override;
  shell::Result hide() override;
  shell::Result unminimize() override;
  shell::Result set_focus() override;
  shell::Result close() override;
  shell::Result destroy() override;
  shell::Result set_fullscreen(bool fullscreen) override;
  shell::Result set_position(int x, int y) override;
  shell::Result navigate(const Url& url) override;
  shell::Result eval(std::string script) override;
  std::expected<Url, std::string> url() const override;
  std::expected<bool, std::string> is_visible() const override;
  std::expected<std::vector<shell::Cookie>, std::string> cookies_for(const Url& url) const override;
  void on_event(std::function<void(shell::WindowEvent&)> handler) override;

  // Test side.
  void fire(shell::WindowEvent& event);
  std::vector<std::string> requests() const;  // "show", "navigate <url>", "eval <script>", ...
  std::vector<std::string> scripts() const;
  void set_url(std::optional<Url> url);  // nullopt: reading the URL fails
  bool visible() const;
  bool has_event_handler() const;

  shell::WindowSpec spec;
  std::vector<shell::Cookie> cookies;
  // Answers cookie requests in place of `cookies` when set: a test may fail or hold the answer.
  std::function<std::expected<std::vector<shell::Cookie>, std::string>()> cookie_answer;
  std::function<void()> on_destroyed;  // the app forgets the window

 private:
  shell::Result record(std::string request);
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::optional<Url> url_;
  bool visible_;
  std::function<void(shell::WindowEvent&)> handler_;
};

class FakeDeepLinks : public shell::DeepLinks {
 public:
  explicit FakeDeepLinks(OperationLog& log) : log_(log) {}
  shell::Result register_scheme(const std::string& scheme) override;
  std::expected<std::optional<std::vector<Url>>, std::string> current_links() override;
  void on_open_urls(std::function<void(const nlohmann::json&)> listener) override;
  void handle_cli_arguments(const std::vector<std::string>& arguments) override;

  void emit(const nlohmann::json& payload);

  std::set<std::string> failing_schemes;
  std::vector<std::string> registered;
  std::expected<std::optional<std::vector<Url>>, std::string> links_at_start{std::nullopt};
  std::vector<std::vector<std::string>> cli_arguments;

 private:
  OperationLog& log_;
  std::function<void(const nlohmann::json&)> listener_;
};

class FakeStartAtLogin : public shell::StartAtLogin {
 public:
  shell::Result enable() override;
  shell::Result disable() override;
  std::expected<bool, std::string> is_enabled() override;

  std::optional<std::string> failure;  // every call fails with it
  bool enabled = false;
};

// Counts the requests; refuses them while told to.
class FakeKeepAwake : public shell::KeepAwake {
 public:
  std::expected<void, std::string> set_awake(bool awake) override;

  std::vector<bool> requests;
  bool refusing = false;
};

class FakeApp : public shell::App {
 public:
  FakeApp(shell::AppBuilder builder, shell::AppContext context);
  ~FakeApp() override;

  shell::AppHandle handle() override { return handle_; }
  const shell::AppContext& context() const override { return context_; }
  const shell::StateStore& state() const override { return builder_.state; }
  Clock& clock() override { return real_time ? real_clock() : clock_; }

  std::shared_ptr<shell::Window> window(const std::string& label) override;
  std::expected<std::shared_ptr<shell::Window>, std::string> build_window(
      shell::WindowSpec spec) override;
  std::expected<std::vector<shell::Monitor>, std::string> monitors() override;

  std::expected<std::shared_ptr<shell::MenuItem>, std::string> create_menu_item(
      shell::MenuItemSpec spec) override;
  std::expected<std::shared_ptr<shell::MenuEntry>, std::string> create_separator() override;
  std::expected<std::shared_ptr<shell::MenuEntry>, std::string> create_about_item(
      std::string label, std::string app_name) override;
  std::expected<std::shared_ptr<shell::MenuEntry>, std::string> create_submenu(
      std::string label, std::vector<std::shared_ptr<shell::MenuEntry>> entries) override;
  std::expected<std::shared_ptr<shell::Menu>, std::string> create_menu(
      std::vector<std::shared_ptr<shell::MenuEntry>> entries) override;
  shell::Result create_tray(shell::TraySpec spec) override;

  void show_message_dialog(shell::MessageDialog dialog,
                           std::function<void(bool)> on_answer) override;
  shell::Result show_notification(shell::Notification notification) override;
  void on_notification_action(
      std::function<void(const std::string&, const std::map<std::string, std::string>&)> listener)
      override;

  shell::DeepLinks* deep_links() override;
  shell::StartAtLogin& start_at_login() override { return start_at_login_; }
  std::unique_ptr<shell::KeepAwake> keep_awake(std::string who, std::string why) override;
  std::expected<std::unique_ptr<shell::Updater>, std::string> build_updater() override;
  shell::Result open_url(const std::string& url) override;

  std::optional<std::filesystem::path> app_data_dir() override { return data_dir; }
  std::optional<std::filesystem::path> resource_dir() override { return resources_dir; }

  void post(std::function<void()> job) override;
  void spawn(std::function<void()> task) override;
  void exit(int code) override;
  void restart() override;

  // --- Test side ---
  // Calls a command as a page would: the access check, then the program's command handler.
  std::future<shell::Responder::Answer> call_command(const std::string& name,
                                                     nlohmann::json payload,
                                                     const shell::Caller& caller);
  void click_menu(const std::string& id);
  void click_tray(const shell::TrayEvent& event);
  // Raises an exit request as the backend does; returns whether the program held it back.
  bool raise_exit_request(std::optional<int> code);
  void run_posted();
  void wait_for_tasks();
  // Answers the dialog shown `index`-th (from 0) on a task of its own, as the dialog plug-in
  // answers on a worker thread.
  void answer_dialog(std::size_t index, bool confirmed);
  // The user acts on a notification, as the notification plug-in reports it to its listener.
  void act_on_notification(const std::string& action,
                           const std::map<std::string, std::string>& extra);
  std::expected<void, std::string> run_setup();

  std::shared_ptr<FakeWindow> fake_window(const std::string& label);
  // The item of this id created last: the model's own item, as every menu this app builds is.
  std::shared_ptr<shell::ModelMenuItem> menu_item(const std::string& id) const;
  std::vector<std::string> opened_urls() const;
  std::vector<shell::MessageDialog> dialogs() const;
  std::vector<shell::Notification> notifications() const;
  const std::vector<shell::Plugin>& plugins() const { return builder_.plugins; }
  std::optional<shell::TraySpec> tray() const;
  bool has_deep_link_plugin() const;

  ManualClock clock_;
  bool real_time = false;  // clock() is the system's clock instead of clock_
  OperationLog log;
  FakeDeepLinks links{log};
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> resources_dir;
  std::optional<std::string> failing_menu_item;  // creating the item of this id fails
  std::optional<std::string> window_build_failure;
  std::optional<std::string> notification_failure;  // showing a notification fails with it
  std::expected<std::vector<shell::Monitor>, std::string> monitor_list{std::vector<shell::Monitor>{
      {.name = "Fake-1", .width = 1920, .height = 1080, .scale_factor = 1, .primary = true}}};
  std::function<std::expected<std::unique_ptr<shell::Updater>, std::string>()> updater_factory;
  std::vector<int> exit_codes;
  // Off: keep-awake requests are refused, as where no logind runs, so the power item's text
  // doesn't change under a test that isn't about it.
  bool system_keeps_awake = false;
  shell::RunEventHandler run_handler;

 private:
  shell::AppBuilder builder_;
  shell::AppContext context_;
  FakeStartAtLogin start_at_login_;
  mutable std::mutex mutex_;
  shell::WindowRegistry<FakeWindow> windows_;
  std::vector<std::shared_ptr<shell::ModelMenuItem>> items_;
  std::optional<shell::TraySpec> tray_;
  std::vector<std::string> opened_urls_;
  std::vector<shell::MessageDialog> dialogs_;
  std::vector<std::function<void(bool)>> dialog_answers_;
  std::vector<shell::Notification> notifications_;
  std::function<void(const std::string&, const std::map<std::string, std::string>&)>
      notification_listener_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::thread> tasks_;
  const shell::AppHandle handle_{*this};
};

// Builds FakeApps; the app stays reachable after the program's main function has returned.
class FakeBackend : public shell::Backend {
 public:
  std::expected<std::unique_ptr<shell::BuiltApp>, std::string> build(
      shell::AppBuilder builder, shell::AppContext context) override;

  std::function<void(FakeApp&)> prepare;  // runs before the setup routine
  std::optional<std::string> build_failure;
  std::shared_ptr<FakeApp> app;
  std::optional<std::string> setup_error;
};

// One line for each of `entries`, read with the model's own walk (`shell::visit_model_entry`):
// `item_line` of an item as it is now, "---" for a separator, "about|label|app name" for the About
// entry and "submenu|label" for a submenu (its own entries are not walked). An entry that the
// model did not make is an error.
std::expected<std::vector<std::string>, std::string> menu_lines(
    const std::vector<std::shared_ptr<shell::MenuEntry>>& entries,
    const std::function<std::string(const shell::MenuItemSpec&)>& item_line);

// The page callers tests use.
shell::Caller page_caller(const std::string& window_label, const std::string& url);
shell::Caller local_caller(const std::string& window_label);

}  // namespace veyla::testing
