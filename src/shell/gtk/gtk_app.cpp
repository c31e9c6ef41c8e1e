/*
 * Runs the shell as a GTK application. The constructor sets members up from the builder's
 * plug-ins, and run() creates the GtkApplication, which is unique only with the single-instance
 * plug-in. run() also turns SIGTERM, SIGINT and SIGHUP into exit requests and runs the loop. The
 * first local command line starts the shell, and remote ones from later launches go to the
 * second-instance callback. Calls from other threads reach GTK through main_thread_. An exit
 * passes request_exit, which exit_goes_ahead may veto, then end, which destroys windows and quits
 * the loop, then finish, which sends the exit event, saves state, stops task pools and may
 * re-execute.
 */
#include "shell/gtk/gtk_app.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>
#include <variant>

#include "common/log.hpp"
#include "platform/os_error.hpp"
#include "platform/program_path.hpp"
#include "shell/exit_request.hpp"
#include "shell/gtk/desktop/launcher.hpp"
#include "shell/gtk/desktop/logind_keep_awake.hpp"
#include "shell/gtk/desktop/opener.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/monitors.hpp"
#include "shell/menu_model.hpp"
#include "shell/page_call.hpp"

namespace veyla::shell::gtk {

namespace {

// Tasks that outlive the loop get this long before the end goes on without them. The application
// stays whole until they have ended: its destructor waits for them.
constexpr std::chrono::milliseconds kTaskGrace{2000};

// Gives the first plug-in of alternative P, or null; later ones of the same type are never seen.
template <typename P>
const P* find_plugin(const AppBuilder& builder) {
  for (const auto& plugin : builder.plugins) {
    if (const auto* found = std::get_if<P>(&plugin)) return found;
  }
  return nullptr;
}

std::filesystem::path executable_path(const std::vector<std::string>& arguments) {
  // Falls back to the first argument as given, and to an empty path when there are no arguments.
  if (const auto& path = platform::program_path()) return *path;
  return arguments.empty() ? std::filesystem::path() : std::filesystem::path(arguments.front());
}

GdkPixbuf* pixbuf_from(const std::optional<IconImage>& icon) {
  // A missing or zero-sized icon gives null, so start sets no default icon.
  if (!icon || icon->width == 0 || icon->height == 0) return nullptr;
  g_autoptr(GBytes) bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
  // rgba holds 4 bytes per pixel, so the row stride is width * 4: a 16x16 icon has 64-byte rows
  // and 1024 bytes. The pixbuf takes its own reference to the bytes.
  return gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                   static_cast<int>(icon->width), static_cast<int>(icon->height),
                                   static_cast<int>(icon->width * 4));
}

// argv as exec and GApplication take it, null-terminated; the texts stay with `arguments`.
std::vector<char*> c_arguments(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// hardware_concurrency may report 0, which still gives 4 workers.
std::size_t pool_size() { return std::max(4u, std::thread::hardware_concurrency()); }

}  // namespace

// executable_path reads the member arguments_, not the moved-from parameter, which needs
// arguments_ declared before executable_.
GtkApp::GtkApp(AppBuilder builder, AppContext context, std::vector<std::string> arguments)
    : builder_(std::move(builder)),
      context_(std::move(context)),
      arguments_(std::move(arguments)),
      executable_(executable_path(arguments_)),
      pool_(pool_size()),
      icon_(pixbuf_from(context_.default_window_icon)),
      start_at_login_(context_.app_config.identifier, context_.app_config.product_name, executable_,
                      [&] {
                        const auto* plugin = find_plugin<StartAtLoginPlugin>(builder_);
                        // Without the start-at-login plug-in the launch arguments are an empty
                        // list.
                        return plugin ? plugin->launch_arguments : std::vector<std::string>{};
                      }()) {
  if (find_plugin<DeepLinkPlugin>(builder_)) {
    deep_links_ = std::make_unique<XdgDeepLinks>(launcher_for(context_, executable_), arguments_);
  }
  if (const auto* settings = find_plugin<WindowStatePlugin>(builder_)) {
    if (auto folder = app_data_dir()) {
      // The window state store exists only with its plug-in and a data folder; remember_geometry
      // and remembered_geometry do nothing without it.
      window_state_ = std::make_unique<WindowStateStore>(*folder / settings->file_name, *settings);
    }
  }
}

// Tasks and threads reach the members by reference, so all of them end before a member goes.
// Waiters for the GTK thread are let go first: nothing iterates it any more.
GtkApp::~GtkApp() {
  main_thread_.close();
  handle_.release();
  pool_.join();
  dialog_answers_.join();
}

int GtkApp::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  // Without the plug-in the application is non-unique, so every launch is its own primary instance
  // and never forwards its command line.
  const bool single = find_plugin<SingleInstancePlugin>(builder_) != nullptr;
  application_.reset(gtk_application_new(
      context_.app_config.identifier.c_str(),
      GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                        (single ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE))));
  g_signal_connect(application_.get(), "command-line", G_CALLBACK(on_command_line), this);

  // Being asked to end by the system is an exit with code 0.
  std::vector<guint> signal_watches;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // The GLib handler runs from the loop, not in signal context. G_SOURCE_CONTINUE keeps the
    // watch, so a vetoed exit can be asked for again by another signal.
    signal_watches.push_back(g_unix_signal_add(
        signal,
        +[](gpointer self) -> gboolean {
          static_cast<GtkApp*>(self)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this));
  }

  auto argv = c_arguments(arguments_);
  const int status = g_application_run(G_APPLICATION(application_.get()),
                                       static_cast<int>(arguments_.size()), argv.data());
  // The watches carry `this`, so they go once the loop has ended.
  for (guint watch : signal_watches) g_source_remove(watch);

  // A launch that only forwarded its command line never started, so it returns g_application_run's
  // status instead of finishing.
  const int code = started_ ? finish() : status;
  application_.reset();
  return code;
}

gint GtkApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // Another launch forwarded its command line here; 0 is that launch's exit status.
  if (g_application_command_line_get_is_remote(command_line)) {
    const auto* single = find_plugin<SingleInstancePlugin>(self->builder_);
    if (single && single->on_second_instance) {
      int count = 0;
      g_auto(GStrv) arguments = g_application_command_line_get_arguments(command_line, &count);
      std::vector<std::string> list(arguments, arguments + count);
      const char* folder = g_application_command_line_get_cwd(command_line);
      // A missing working directory is passed as an empty string.
      single->on_second_instance(*self, std::move(list), folder ? folder : "");
    }
    return 0;
  }
  // start runs at most once per run.
  if (self->started_) return 0;
  self->started_ = true;
  g_application_hold(G_APPLICATION(self->application_.get()));  // the loop ends only through end()
  auto started = self->start();
  if (!started) {
    log::line("", "setup failed: " + started.error());
    // A failed setup still passes through end, so the loop quits and finish returns 1, without an
    // exit event since set_up_ stays false.
    self->end(1);
  }
  return 0;
}

std::expected<void, std::string> GtkApp::start() {
  if (icon_) gtk_window_set_default_icon(icon_.get());
  // The class the launcher names, whatever name the program was started by.
  gdk_set_program_class(window_class(context_.app_config).c_str());
  web_context_ = std::make_unique<WebContext>(
      context_.assets,
      WebContext::Folders{
          .data = app_data_dir(),
          .cache = std::filesystem::path(g_get_user_cache_dir()) / context_.app_config.identifier},
      [this](WebKitDownload* download) {
        // A download goes to the window whose web view started it; one from no known window is
        // left unhandled here.
        WebKitWebView* view = webkit_download_get_web_view(download);
        for (const auto& window : windows_.all()) {
          if (window->shows(view)) return window->handle_download(download);
        }
      });
  // Without a session bus there is no notifier, and show_notification reports that.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()))) {
    notifications_ = std::make_unique<DesktopNotifications>(bus, context_.app_config.product_name);
  }
  if (builder_.setup) {
    auto done = builder_.setup(*this);
    if (!done) return done;
  }
  // Only from here on is the run-event handler consulted on exit and sent the exit event.
  set_up_ = true;
  return {};
}

std::shared_ptr<Window> GtkApp::window(const std::string& label) { return windows_.find(label); }

std::expected<std::shared_ptr<Window>, std::string> GtkApp::build_window(WindowSpec spec) {
  // Builds on the GTK thread and hands its result back to the caller.
  return main_thread_.call(
      [this, spec = std::move(spec)]() mutable { return build_window_now(std::move(spec)); });
}

std::expected<std::shared_ptr<Window>, std::string> GtkApp::build_window_now(WindowSpec spec) {
  // Refused once ending, so no window is added after end has destroyed them all.
  if (!started_ || ending_) return std::unexpected("the application is not running");
  if (auto free = windows_.label_is_free(spec.label); !free) return std::unexpected(free.error());
  auto built = GtkWebWindow::build(std::move(spec), *this);
  if (!built) return std::unexpected(built.error());
  if (auto added = windows_.add(*built); !added) return std::unexpected(added.error());
  return *built;
}

std::expected<std::vector<Monitor>, std::string> GtkApp::monitors() {
  return main_thread_.call(
      [] { return std::expected<std::vector<Monitor>, std::string>(list_monitors()); });
}

// Menu objects are plain models, built on the calling thread without main_thread_.
std::expected<std::shared_ptr<MenuItem>, std::string> GtkApp::create_menu_item(MenuItemSpec spec) {
  return std::make_shared<ModelMenuItem>(std::move(spec));
}

std::expected<std::shared_ptr<MenuEntry>, std::string> GtkApp::create_separator() {
  return std::make_shared<ModelSeparator>();
}

std::expected<std::shared_ptr<MenuEntry>, std::string> GtkApp::create_about_item(
    std::string label, std::string app_name) {
  return std::make_shared<ModelAboutItem>(std::move(label), std::move(app_name));
}

std::expected<std::shared_ptr<MenuEntry>, std::string> GtkApp::create_submenu(
    std::string label, std::vector<std::shared_ptr<MenuEntry>> entries) {
  return std::make_shared<ModelSubmenu>(std::move(label), std::move(entries));
}

std::expected<std::shared_ptr<Menu>, std::string> GtkApp::create_menu(
    std::vector<std::shared_ptr<MenuEntry>> entries) {
  return std::make_shared<ModelMenu>(std::move(entries));
}

Result GtkApp::create_tray(TraySpec spec) {
  return main_thread_.call([this, spec = std::move(spec)]() mutable -> Result {
    // application_ is null before run and after it, which gives the same error as a missing bus.
    GDBusConnection* bus =
        application_ ? g_application_get_dbus_connection(G_APPLICATION(application_.get()))
                     : nullptr;
    if (!bus) return std::unexpected("the tray icon needs the session bus, which is not there");
    auto tray = StatusNotifierTray::create(bus, std::move(spec), menu_actions());
    if (!tray) return std::unexpected(tray.error());
    trays_.push_back(std::move(*tray));
    return {};
  });
}

void GtkApp::show_message_dialog(MessageDialog dialog, std::function<void(bool)> on_answer) {
  // Posted, not called: the caller does not wait for the dialog or its answer.
  main_thread_.post([this, dialog = std::move(dialog), on_answer = std::move(on_answer)] {
    present_message_dialog(dialog, dialog_parent(), [this, on_answer](bool answer) {
      // The answer's handler may block: never on the GTK thread.
      if (on_answer) dialog_answers_.spawn([on_answer, answer] { on_answer(answer); });
    });
  });
}

Result GtkApp::show_notification(Notification notification) {
  if (!notifications_) return std::unexpected("notifications need the session bus");
  return notifications_->show(notification);
}

void GtkApp::on_notification_action(
    std::function<void(const std::string&, const std::map<std::string, std::string>&)> listener) {
  if (notifications_) notifications_->on_action(std::move(listener));
}

std::expected<std::unique_ptr<Updater>, std::string> GtkApp::build_updater() {
  const auto* plugin = find_plugin<UpdaterPlugin>(builder_);
  // Both the plug-in and its factory are required.
  if (!plugin || !plugin->make) return std::unexpected("the updater plug-in is not registered");
  return plugin->make(context_);
}

std::unique_ptr<KeepAwake> GtkApp::keep_awake(std::string who, std::string why) {
  return logind_keep_awake(std::move(who), std::move(why));
}

Result GtkApp::open_url(const std::string& url) { return open_with_default_handler(url); }

std::optional<std::filesystem::path> GtkApp::app_data_dir() {
  return std::filesystem::path(g_get_user_data_dir()) / context_.app_config.identifier;
}

std::optional<std::filesystem::path> GtkApp::resource_dir() {
  if (executable_.empty()) return std::nullopt;
  // Resources sit next to the executable; an unknown executable gives none.
  return executable_.parent_path();
}

void GtkApp::exit(int code) {
  // Posted so that request_exit and end always run on the GTK thread.
  main_thread_.post([this, code] { request_exit(code); });
}

void GtkApp::restart() {
  // If the exit is vetoed the flag stays set; finish re-executes only when the final code is still
  // kRestartExitCode.
  restart_requested_ = true;
  exit(kRestartExitCode);
}

MenuActions GtkApp::menu_actions() {
  return {.on_item =
              [this](const std::string& id) {
                if (builder_.on_menu) builder_.on_menu(*this, id);
              },
          .on_about = [this](const std::string& app_name) { show_about(app_name); }};
}

std::optional<WindowGeometry> GtkApp::remembered_geometry(const std::string& label) {
  if (!window_state_) return std::nullopt;
  return window_state_->restored(label);
}

void GtkApp::remember_geometry(const std::string& label, const WindowGeometry& geometry) {
  if (!window_state_) return;
  window_state_->record(label, geometry);
  save_window_state_later();
}

void GtkApp::save_window_state_later() {
  // Moving a window records many changes; one save at a time writes the latest of them.
  if (window_state_save_queued_.exchange(true)) return;
  pool_.spawn([this] {
    window_state_save_queued_ = false;
    if (auto saved = window_state_->save(); !saved) log::line("", saved.error());
  });
}

void GtkApp::handle_page_call(const Caller& caller, std::string name, nlohmann::json args,
                              std::shared_ptr<Responder> responder) {
  serve_page_call(*this, context_.access, builder_.on_command, caller,
                  CommandCall{std::move(name), std::move(args), std::move(responder)});
}

void GtkApp::window_destroyed(const GtkWebWindow& window) {
  // forget gives false for a window that was not registered. While ending, end is already
  // destroying the windows and no further exit is requested.
  if (!windows_.forget(window) || ending_) return;
  main_thread_.post([this] {
    if (windows_.empty()) request_exit(std::nullopt);  // still none: a new one may have opened
  });
}

void GtkApp::request_exit(std::optional<int> code) {
  // Makes repeated requests, such as several signals, no-ops once ending.
  if (ending_) return;
  // Before setup completed, no handler is asked and the exit goes ahead unless exit_goes_ahead
  // itself refuses.
  if (!exit_goes_ahead(*this, set_up_ ? on_run_event_ : RunEventHandler{}, code)) return;
  end(code.value_or(0));
}

void GtkApp::end(int code) {
  // Set before windows are destroyed, so window_destroyed does not request another exit.
  ending_ = true;
  exit_code_ = code;
  for (const auto& window : windows_.all()) window->destroy_now();
  // Quits despite the hold taken in on_command_line; run then calls finish.
  g_application_quit(G_APPLICATION(application_.get()));
}

int GtkApp::finish() {
  // The exit event goes out only when setup succeeded and a handler was given.
  if (set_up_ && on_run_event_) {
    RunEvent event = ExitEvent{};
    on_run_event_(*this, event);
  }
  trays_.clear();
  if (window_state_) {
    // A direct save writes the latest geometry whether or not a queued pool save runs in time.
    if (auto saved = window_state_->save(); !saved) log::line("", saved.error());
  }
  main_thread_.close();
  // Both pools share one deadline: if pool_ takes 1.5 s, dialog_answers_ has 0.5 s left.
  const auto deadline = std::chrono::steady_clock::now() + kTaskGrace;
  pool_.stop(deadline);
  dialog_answers_.stop(deadline);
  web_context_.reset();
  // Re-executes only for a restart whose exit code was not changed by the exit handling.
  if (restart_requested_ && exit_code_ == kRestartExitCode) reexecute();
  return exit_code_;
}

void GtkApp::reexecute() {
  // The application's name is free again: GApplication gave it up when its run ended.
  auto argv = c_arguments(arguments_);
  ::execv(executable_.c_str(), argv.data());
  // execv returns only when it failed, so the process goes on and finish returns kRestartExitCode.
  log::line("", "cannot restart: " + platform::os_error_text(errno));
}

void GtkApp::show_about(const std::string& app_name) {
  present_about_dialog(app_name, dialog_parent());
}

GtkWindow* GtkApp::dialog_parent() {
  // Null when no application exists or no window is active, and the dialog then has no parent.
  return application_ ? gtk_application_get_active_window(application_.get()) : nullptr;
}

}  // namespace veyla::shell::gtk
