/*
 * Test doubles for the shell layer that record each request instead of acting on a real platform,
 * so tests can replay user actions and read back what the program asked for. FakeBackend::build
 * makes a FakeApp that stays reachable through `backend.app`, and FakeBuiltApp::run stores the run
 * handler, calls `prepare`, then the program's setup. Shared lists sit behind a mutex per object,
 * because program threads and the test thread both touch them. Posted jobs wait until the test
 * calls run_posted; spawned tasks start threads at once and are joined by wait_for_tasks.
 */
#include "tests/support/fake_shell.hpp"

#include <algorithm>

#include "common/overloaded.hpp"
#include "shell/exit_request.hpp"
#include "shell/local_pages.hpp"
#include "shell/page_call.hpp"

namespace veyla::testing {

void OperationLog::add(std::string entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<std::string> OperationLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

// Gives the index of the first equal entry, so tests can compare order: with entries {"window
// main", "tray tray"}, position("tray tray") is 1 and an absent entry gives -1.
int OperationLog::position(const std::string& entry) const {
  std::lock_guard lock(mutex_);
  auto found = std::ranges::find(entries_, entry);
  return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

// `visible_` can read `spec.visible` because `spec` is declared earlier and so is already built. A
// local page gets the shell's local page URL for its path, parsed like any other URL.
FakeWindow::FakeWindow(shell::WindowSpec window_spec)
    : spec(std::move(window_spec)), visible_(spec.visible) {
  if (auto* url = std::get_if<Url>(&spec.content)) {
    url_ = *url;
  } else {
    url_ = Url::parse(shell::local_page_url(std::get<shell::LocalPage>(spec.content).path));
  }
}

// Always returns success, so no window operation on this fake ever fails.
shell::Result FakeWindow::record(std::string request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  return {};
}

// The lock is released before `record`, which takes the same non-recursive mutex; holding it
// across the call would deadlock.
shell::Result FakeWindow::show() {
  {
    std::lock_guard lock(mutex_);
    visible_ = true;
  }
  return record("show");
}

shell::Result FakeWindow::hide() {
  {
    std::lock_guard lock(mutex_);
    visible_ = false;
  }
  return record("hide");
}

shell::Result FakeWindow::unminimize() { return record("unminimize"); }
shell::Result FakeWindow::set_focus() { return record("set_focus"); }
shell::Result FakeWindow::close() { return record("close"); }
// The request is recorded first, and `on_destroyed` runs with no lock held, so the app can forget
// the window and query it again.
shell::Result FakeWindow::destroy() {
  auto recorded = record("destroy");
  if (on_destroyed) on_destroyed();
  return recorded;
}
shell::Result FakeWindow::set_fullscreen(bool fullscreen) {
  return record(fullscreen ? "fullscreen" : "leave_fullscreen");
}
shell::Result FakeWindow::set_position(int x, int y) {
  return record("position " + std::to_string(x) + "," + std::to_string(y));
}

// The URL changes before the request is logged, so a reader who sees the "navigate" entry also
// sees the new URL.
shell::Result FakeWindow::navigate(const Url& url) {
  {
    std::lock_guard lock(mutex_);
    url_ = url;
  }
  return record("navigate " + url.serialize());
}

shell::Result FakeWindow::eval(std::string script) { return record("eval " + script); }

// Fails only after a test has called set_url(nullopt).
std::expected<Url, std::string> FakeWindow::url() const {
  std::lock_guard lock(mutex_);
  if (!url_) return std::unexpected("the page's URL cannot be read");
  return *url_;
}

std::expected<bool, std::string> FakeWindow::is_visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

// With no `cookie_answer`, it returns `cookies` as read under the lock. Otherwise the callback is
// copied and the lock dropped before calling it, so an answer that blocks does not stall other
// window calls.
std::expected<std::vector<shell::Cookie>, std::string> FakeWindow::cookies_for(const Url&) const {
  std::unique_lock lock(mutex_);
  if (!cookie_answer) return cookies;
  auto answer = cookie_answer;
  lock.unlock();  // the answer may be held back
  return answer();
}

void FakeWindow::on_event(std::function<void(shell::WindowEvent&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// The handler is copied under the lock and called outside it, so it may call back into this window
// without deadlocking.
void FakeWindow::fire(shell::WindowEvent& event) {
  std::function<void(shell::WindowEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (handler) handler(event);
}

std::vector<std::string> FakeWindow::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeWindow::scripts() const {
  std::vector<std::string> scripts;
  for (const auto& request : requests()) {
    // Strips the five-character "eval " prefix, so "eval run()" yields "run()".
    if (request.starts_with("eval ")) scripts.push_back(request.substr(5));
  }
  return scripts;
}

void FakeWindow::set_url(std::optional<Url> url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}

bool FakeWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

bool FakeWindow::has_event_handler() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(handler_);
}

// The attempt is logged even when the scheme is listed as failing, but only successful schemes
// reach `registered`.
shell::Result FakeDeepLinks::register_scheme(const std::string& scheme) {
  log_.add("register_scheme " + scheme);
  if (failing_schemes.contains(scheme)) return std::unexpected("cannot register " + scheme);
  registered.push_back(scheme);
  return {};
}

std::expected<std::optional<std::vector<Url>>, std::string> FakeDeepLinks::current_links() {
  log_.add("current_links");
  return links_at_start;
}

void FakeDeepLinks::on_open_urls(std::function<void(const nlohmann::json&)> listener) {
  log_.add("listen_deep_links");
  listener_ = std::move(listener);
}

void FakeDeepLinks::handle_cli_arguments(const std::vector<std::string>& arguments) {
  cli_arguments.push_back(arguments);
}

// Does nothing until the program has called on_open_urls.
void FakeDeepLinks::emit(const nlohmann::json& payload) {
  if (listener_) listener_(payload);
}

shell::Result FakeStartAtLogin::enable() {
  // A set `failure` is checked first, so a failing call leaves `enabled` unchanged.
  if (failure) return std::unexpected(*failure);
  enabled = true;
  return {};
}

shell::Result FakeStartAtLogin::disable() {
  if (failure) return std::unexpected(*failure);
  enabled = false;
  return {};
}

std::expected<bool, std::string> FakeStartAtLogin::is_enabled() {
  if (failure) return std::unexpected(*failure);
  return enabled;
}

std::expected<void, std::string> FakeKeepAwake::set_awake(bool awake) {
  // The request is counted before the refusal check, so refused requests appear too.
  requests.push_back(awake);
  if (refusing) return std::unexpected(std::string("refused"));
  return {};
}

FakeApp::FakeApp(shell::AppBuilder builder, shell::AppContext context)
    : builder_(std::move(builder)), context_(std::move(context)) {}

// Joins every task before anything else happens, since running tasks may still use this app.
FakeApp::~FakeApp() {
  wait_for_tasks();
  handle_.release();
}

std::shared_ptr<shell::Window> FakeApp::window(const std::string& label) {
  return fake_window(label);
}

std::shared_ptr<FakeWindow> FakeApp::fake_window(const std::string& label) {
  return windows_.find(label);
}

// The log entry comes before any check, so failed attempts are logged too. The checks run in
// order: the configured failure, then a taken label, then adding to the registry.
std::expected<std::shared_ptr<shell::Window>, std::string> FakeApp::build_window(
    shell::WindowSpec spec) {
  log.add("window " + spec.label);
  if (window_build_failure) return std::unexpected(*window_build_failure);
  if (auto free = windows_.label_is_free(spec.label); !free) return std::unexpected(free.error());
  auto window = std::make_shared<FakeWindow>(std::move(spec));
  // A weak pointer keeps the callback from holding its own window alive. When the registry forgets
  // the window (false if it already had), a job is posted that raises an exit request once no
  // windows remain; that check waits for run_posted. The callback captures `this`, so the app must
  // outlive its windows' callbacks.
  window->on_destroyed = [this, weak = std::weak_ptr(window)] {
    auto gone = weak.lock();
    if (!gone || !windows_.forget(*gone)) return;
    post([this] {
      if (windows_.empty()) raise_exit_request(std::nullopt);  // the last window has closed
    });
  };
  if (auto added = windows_.add(window); !added) return std::unexpected(added.error());
  return window;
}

std::expected<std::vector<shell::Monitor>, std::string> FakeApp::monitors() { return monitor_list; }

std::expected<std::shared_ptr<shell::MenuItem>, std::string> FakeApp::create_menu_item(
    shell::MenuItemSpec spec) {
  log.add("menu_item " + spec.id);
  // Only the item whose id matches `failing_menu_item` fails, and it is still logged.
  if (failing_menu_item == spec.id) return std::unexpected("menu item " + spec.id + " failed");
  auto item = std::make_shared<shell::ModelMenuItem>(std::move(spec));
  std::lock_guard lock(mutex_);
  items_.push_back(item);
  return item;
}

std::expected<std::shared_ptr<shell::MenuEntry>, std::string> FakeApp::create_separator() {
  log.add("separator");
  return std::make_shared<shell::ModelSeparator>();
}

std::expected<std::shared_ptr<shell::MenuEntry>, std::string> FakeApp::create_about_item(
    std::string label, std::string app_name) {
  log.add("about " + app_name);
  return std::make_shared<shell::ModelAboutItem>(std::move(label), std::move(app_name));
}

std::expected<std::shared_ptr<shell::MenuEntry>, std::string> FakeApp::create_submenu(
    std::string label, std::vector<std::shared_ptr<shell::MenuEntry>> entries) {
  log.add("submenu " + label);
  return std::make_shared<shell::ModelSubmenu>(std::move(label), std::move(entries));
}

std::expected<std::shared_ptr<shell::Menu>, std::string> FakeApp::create_menu(
    std::vector<std::shared_ptr<shell::MenuEntry>> entries) {
  log.add("menu");
  return std::make_shared<shell::ModelMenu>(std::move(entries));
}

shell::Result FakeApp::create_tray(shell::TraySpec spec) {
  log.add("tray " + spec.id);
  std::lock_guard lock(mutex_);
  tray_ = std::move(spec);
  return {};
}

void FakeApp::show_message_dialog(shell::MessageDialog dialog,
                                  std::function<void(bool)> on_answer) {
  log.add("dialog " + dialog.title);
  std::lock_guard lock(mutex_);
  dialogs_.push_back(std::move(dialog));
  dialog_answers_.push_back(std::move(on_answer));
}

// `at` throws std::out_of_range for an index no dialog had. The answer runs on a spawned thread,
// so a test calls wait_for_tasks before checking its effect.
void FakeApp::answer_dialog(std::size_t index, bool confirmed) {
  std::function<void(bool)> on_answer;
  {
    std::lock_guard lock(mutex_);
    on_answer = dialog_answers_.at(index);
  }
  log.add(std::string("answer ") + (confirmed ? "yes" : "no"));
  if (on_answer) spawn([on_answer, confirmed] { on_answer(confirmed); });
}

shell::Result FakeApp::show_notification(shell::Notification notification) {
  std::lock_guard lock(mutex_);
  // The failure is checked under the lock, and a failed notification is not stored.
  if (notification_failure) return std::unexpected(*notification_failure);
  notifications_.push_back(std::move(notification));
  return {};
}

void FakeApp::on_notification_action(
    std::function<void(const std::string&, const std::map<std::string, std::string>&)> listener) {
  log.add("listen_notification_actions");
  std::lock_guard lock(mutex_);
  notification_listener_ = std::move(listener);
}

void FakeApp::act_on_notification(const std::string& action,
                                  const std::map<std::string, std::string>& extra) {
  std::function<void(const std::string&, const std::map<std::string, std::string>&)> listener;
  {
    std::lock_guard lock(mutex_);
    listener = notification_listener_;
  }
  if (listener) listener(action, extra);
}

// Each call returns a new object, and `refusing` is copied at creation, so changing
// `system_keeps_awake` later does not affect objects already handed out.
std::unique_ptr<shell::KeepAwake> FakeApp::keep_awake(std::string who, std::string) {
  log.add("keep_awake " + who);
  auto request = std::make_unique<FakeKeepAwake>();
  request->refusing = !system_keeps_awake;
  return request;
}

// Null unless the builder's plugins include a DeepLinkPlugin.
shell::DeepLinks* FakeApp::deep_links() { return has_deep_link_plugin() ? &links : nullptr; }

bool FakeApp::has_deep_link_plugin() const {
  return std::ranges::any_of(builder_.plugins, [](const shell::Plugin& plugin) {
    return std::holds_alternative<shell::DeepLinkPlugin>(plugin);
  });
}

std::expected<std::unique_ptr<shell::Updater>, std::string> FakeApp::build_updater() {
  // Without a factory, every call fails.
  if (!updater_factory) return std::unexpected("no updater in this test");
  return updater_factory();
}

shell::Result FakeApp::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_urls_.push_back(url);
  return {};
}

// The job is only queued here; it runs when the test calls run_posted.
void FakeApp::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(job));
}

// The std::thread built in place starts the task at once; the lock only guards the vector.
void FakeApp::spawn(std::function<void()> task) {
  log.add("task");
  std::lock_guard lock(mutex_);
  tasks_.emplace_back(std::move(task));
}

// The code is stored before the exit request is raised, so it is recorded even when the program
// holds the exit back. restart goes through here with shell::kRestartExitCode.
void FakeApp::exit(int code) {
  log.add("exit " + std::to_string(code));
  {
    std::lock_guard lock(mutex_);
    exit_codes.push_back(code);
  }
  raise_exit_request(code);
}

void FakeApp::restart() { exit(shell::kRestartExitCode); }

// The promise is shared with the responder, so the future is ready only once the responder's
// callback delivers an answer, possibly after serve_page_call has returned.
std::future<shell::Responder::Answer> FakeApp::call_command(const std::string& name,
                                                            nlohmann::json payload,
                                                            const shell::Caller& caller) {
  auto answer = std::make_shared<std::promise<shell::Responder::Answer>>();
  auto future = answer->get_future();
  auto responder = std::make_shared<shell::Responder>(
      [answer](shell::Responder::Answer value) { answer->set_value(std::move(value)); });
  shell::serve_page_call(*this, context_.access, builder_.on_command, caller,
                         {name, std::move(payload), std::move(responder)});
  return future;
}

void FakeApp::click_menu(const std::string& id) { builder_.on_menu(*this, id); }

void FakeApp::click_tray(const shell::TrayEvent& event) {
  auto spec = tray();
  if (spec && spec->on_event) spec->on_event(event);
}

// exit_goes_ahead reports whether the exit proceeds, so it is negated: true means the program held
// the exit back.
bool FakeApp::raise_exit_request(std::optional<int> code) {
  return !shell::exit_goes_ahead(*this, run_handler, code);
}

// Swapping the queue out means jobs posted while these run wait for the next call, and no lock is
// held while jobs run.
void FakeApp::run_posted() {
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs.swap(posted_);
  }
  for (auto& job : jobs) job();
}

// Loops because joined tasks may spawn more; it returns only when a swap finds nothing left to
// join.
void FakeApp::wait_for_tasks() {
  for (;;) {
    std::vector<std::thread> running;
    {
      std::lock_guard lock(mutex_);
      running.swap(tasks_);
    }
    if (running.empty()) return;
    for (auto& task : running) task.join();
  }
}

// Searches from the back, so when an id was created twice, the later item wins.
std::shared_ptr<shell::ModelMenuItem> FakeApp::menu_item(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (auto item = items_.rbegin(); item != items_.rend(); ++item) {
    if ((*item)->id() == id) return *item;
  }
  return nullptr;
}

std::vector<std::string> FakeApp::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

std::vector<shell::MessageDialog> FakeApp::dialogs() const {
  std::lock_guard lock(mutex_);
  return dialogs_;
}

std::vector<shell::Notification> FakeApp::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

std::optional<shell::TraySpec> FakeApp::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}

std::expected<void, std::string> FakeApp::run_setup() {
  // No setup routine counts as success.
  if (!builder_.setup) return {};
  return builder_.setup(*this);
}

namespace {

class FakeBuiltApp : public shell::BuiltApp {
 public:
  explicit FakeBuiltApp(FakeBackend& backend) : backend_(backend) {}

  // The run handler is stored before `prepare` and setup, so exit requests raised there reach it.
  // A setup error is kept in `setup_error` and gives exit code 1; otherwise it returns 0 without
  // any event loop.
  int run(shell::RunEventHandler on_run_event) override {
    auto& app = *backend_.app;
    app.run_handler = std::move(on_run_event);
    if (backend_.prepare) backend_.prepare(app);
    auto setup = app.run_setup();
    if (!setup) {
      backend_.setup_error = setup.error();
      return 1;
    }
    return 0;
  }

 private:
  FakeBackend& backend_;
};

}  // namespace

std::expected<std::unique_ptr<shell::BuiltApp>, std::string> FakeBackend::build(
    shell::AppBuilder builder, shell::AppContext context) {
  // A build failure leaves `app` as it was; each successful build replaces it.
  if (build_failure) return std::unexpected(*build_failure);
  app = std::make_shared<FakeApp>(std::move(builder), std::move(context));
  return std::make_unique<FakeBuiltApp>(*this);
}

std::expected<std::vector<std::string>, std::string> menu_lines(
    const std::vector<std::shared_ptr<shell::MenuEntry>>& entries,
    const std::function<std::string(const shell::MenuItemSpec&)>& item_line) {
  using Line = std::expected<std::string, std::string>;
  std::vector<std::string> lines;
  for (const auto& entry : entries) {
    auto line = shell::visit_model_entry<std::string>(
        entry, Overloaded{
                   [&](const std::shared_ptr<shell::ModelMenuItem>& item) -> Line {
                     return item_line(item->spec());
                   },
                   [](const std::shared_ptr<shell::ModelSeparator>&) -> Line { return "---"; },
                   [](const std::shared_ptr<shell::ModelAboutItem>& about) -> Line {
                     return "about|" + about->label + "|" + about->app_name;
                   },
                   [](const std::shared_ptr<shell::ModelSubmenu>& submenu) -> Line {
                     return "submenu|" + submenu->label;
                   },
               });
    // Stops at the first entry that fails and drops the lines gathered so far.
    if (!line) return std::unexpected(line.error());
    lines.push_back(std::move(*line));
  }
  return lines;
}

// The webview label mirrors the window label, and the page counts as remote.
shell::Caller page_caller(const std::string& window_label, const std::string& url) {
  return {.window_label = window_label,
          .webview_label = window_label,
          .local_page = false,
          .page_url = Url::parse(url)};
}

// Marks the caller as a local page, with the shell's local URL for "index.html".
shell::Caller local_caller(const std::string& window_label) {
  return {.window_label = window_label,
          .webview_label = window_label,
          .local_page = true,
          .page_url = Url::parse(shell::local_page_url("index.html"))};
}

}  // namespace veyla::testing
