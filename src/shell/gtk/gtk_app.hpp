#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/builder.hpp"
#include "shell/gtk/desktop/desktop_notifications.hpp"
#include "shell/gtk/desktop/status_notifier_tray.hpp"
#include "shell/gtk/desktop/xdg_deep_links.hpp"
#include "shell/gtk/desktop/xdg_start_at_login.hpp"
#include "shell/gtk/glib/object_ref.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/gtk/task_pool.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/gtk/web_window.hpp"
#include "shell/window_registry.hpp"
#include "shell/window_state.hpp"

namespace veyla::shell::gtk {

// The running application: a GtkApplication whose D-Bus name is the context's identifier, its
// web-view windows, and the plug-ins. Built and run on the process's main thread, which becomes
// the GTK thread; every request from another thread is handed to it.
class GtkApp final : public App, public WindowOwner {
 public:
  GtkApp(AppBuilder builder, AppContext context, std::vector<std::string> arguments);
  // Waits for every task and every use of the handle still running: none of them may find a part
  // of the application gone.
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  // Runs the setup routine and then the event loop until the application ends; returns the
  // exit code. A second start hands its arguments to the first instance and returns its answer.
  int run(RunEventHandler on_run_event);

  // App
  AppHandle handle() override { return handle_; }
  const AppContext& context() const override { return context_; }
  const StateStore& state() const override { return builder_.state; }
  Clock& clock() override { return real_clock(); }
  std::shared_ptr<Window> window(const std::string& label) override;
  std::expected<std::shared_ptr<Window>, std::string> build_window(WindowSpec spec) override;
  std::expected<std::vector<Monitor>, std::string> monitors() override;
  std::expected<std::shared_ptr<MenuItem>, std::string> create_menu_item(
      MenuItemSpec spec) override;
  std::expected<std::shared_ptr<MenuEntry>, std::string> create_separator() override;
  std::expected<std::shared_ptr<MenuEntry>, std::string> create_about_item(
      std::string label, std::string app_name) override;
  std::expected<std::shared_ptr<MenuEntry>, std::string> create_submenu(
      std::string label, std::vector<std::shared_ptr<MenuEntry>> entries) override;
  std::expected<std::shared_ptr<Menu>, std::string> create_menu(
      std::vector<std::shared_ptr<MenuEntry>> entries) override;
  Result create_tray(TraySpec spec) override;
  void show_message_dialog(MessageDialog dialog, std::function<void(bool)> on_answer) override;
  Result show_notification(Notification notification) override;
  void on_notification_action(
      std::function<void(const std::string&, const std::map<std::string, std::string>&)> listener)
      override;
  DeepLinks* deep_links() override { return deep_links_.get(); }
  std::unique_ptr<KeepAwake> keep_awake(std::string who, std::string why) override;
  StartAtLogin& start_at_login() override { return start_at_login_; }
  std::expected<std::unique_ptr<Updater>, std::string> build_updater() override;
  Result open_url(const std::string& url) override;
  std::optional<std::filesystem::path> app_data_dir() override;
  std::optional<std::filesystem::path> resource_dir() override;
  void post(std::function<void()> job) override { main_thread_.post(std::move(job)); }
  void spawn(std::function<void()> task) override { pool_.spawn(std::move(task)); }
  void exit(int code) override;
  void restart() override;

  // WindowOwner
  MainThread& main_thread() override { return main_thread_; }
  GtkApplication* application() override { return application_.get(); }
  WebKitWebContext* web_context() override { return web_context_->get(); }
  WebKitUserContentFilterStore* filter_store() override { return web_context_->filter_store(); }
  GdkPixbuf* window_icon() override { return icon_.get(); }
  MenuActions menu_actions() override;
  std::optional<WindowGeometry> remembered_geometry(const std::string& label) override;
  void remember_geometry(const std::string& label, const WindowGeometry& geometry) override;
  void handle_page_call(const Caller& caller, std::string name, nlohmann::json args,
                        std::shared_ptr<Responder> responder) override;
  void window_destroyed(const GtkWebWindow& window) override;

 private:
  static gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
  // GTK thread.
  std::expected<void, std::string> start();
  std::expected<std::shared_ptr<Window>, std::string> build_window_now(WindowSpec spec);
  void request_exit(std::optional<int> code);
  void end(int code);
  int finish();
  void reexecute();
  void show_about(const std::string& app_name);
  void save_window_state_later();
  GtkWindow* dialog_parent();

  AppBuilder builder_;
  const AppContext context_;
  const std::vector<std::string> arguments_;
  // Read once at start: after an update has replaced the program folder, the link
  // /proc/self/exe names the old file, while this path names the installed one.
  const std::filesystem::path executable_;
  MainThread main_thread_;
  TaskPool pool_;
  // The dialogs' answers: they may block, and must never wait behind the pool's work.
  TaskPool dialog_answers_{1};
  GObjectRef<GdkPixbuf> icon_;
  XdgStartAtLogin start_at_login_;
  std::unique_ptr<XdgDeepLinks> deep_links_;        // when the plug-in is registered
  std::unique_ptr<WindowStateStore> window_state_;  // when the plug-in is registered
  std::atomic<bool> window_state_save_queued_{false};
  std::atomic<bool> restart_requested_{false};
  RunEventHandler on_run_event_;
  const AppHandle handle_{*this};

  // GTK thread.
  GObjectRef<GtkApplication> application_;
  std::unique_ptr<WebContext> web_context_;
  std::vector<std::unique_ptr<StatusNotifierTray>> trays_;
  bool started_ = false;
  bool set_up_ = false;
  bool ending_ = false;
  int exit_code_ = 0;
  // Made once before the setup routine runs, then only read.
  std::unique_ptr<DesktopNotifications> notifications_;

  WindowRegistry<GtkWebWindow> windows_;
};

}  // namespace veyla::shell::gtk
