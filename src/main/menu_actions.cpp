/*
 * Turns menu and tray clicks into actions on the app and its "main" window. A table built once
 * holds the actions that need only the app, and handle_menu_event tries it first. After that it
 * tries the ids that need the engine client, then treats any "go:" prefix as a bundle page path,
 * and ignores every other id. Actions that need shared state fetch Guarded update or control
 * objects from app.state() and do nothing when they are absent. Actions on the main window do
 * nothing when that window doesn't exist.
 */
#include "main/menu_actions.hpp"

#include <functional>
#include <map>

#include "common/log.hpp"
#include "common/script_quote.hpp"
#include "kestrow/engine_windows.hpp"
#include "kestrow/quit_guard.hpp"
#include "site/site_urls.hpp"
#include "site/window_actions.hpp"
#include "update/update_check.hpp"
#include "update/update_install.hpp"

namespace veyla::program {

namespace {

constexpr std::string_view kSupportMailLink =
    "mailto:help@tolvaren.com?subject=Tolvaren%20Veyla%20help";
constexpr std::string_view kDownloadPageLink = "https://tolvaren.com/download";
constexpr std::string_view kUpdateWaitsTitle = "Update waits";

// When there is no main window, nothing runs, and the eval result is discarded.
void run_in_main(shell::App& app, std::string script) {
  if (auto main = app.window("main")) (void)main->eval(std::move(script));
}

// The window is brought forward before the page opens; the tests expect unminimize, show and
// set_focus before the eval.
void open_page_in_main(shell::App& app, std::string_view page_path) {
  if (auto main = site::show_main_window(app)) site::open_bundle_page(*main, page_path);
}

void open_settings(shell::App& app) { open_page_in_main(app, "settings/app"); }

// The check starts only when update state is registered, but the settings page opens either way.
void check_for_updates(shell::App& app) {
  if (auto upd = app.state().get<Guarded<update::Upd>>()) update::start_update_check(app, upd);
  open_settings(app);
}

// A refusal is shown without waiting for the user; the status object of a success is dropped.
void install_update(shell::App& app, const kestrow::EngineClient& engine) {
  auto upd = app.state().get<Guarded<update::Upd>>();
  auto ctl = app.state().get<Guarded<kestrow::Ctl>>();
  // Both states are required; if either is missing, the install is not attempted at all.
  if (!upd || !ctl) return;
  if (auto answer = update::start_update_install(app, upd, ctl, engine); !answer) {
    app.show_message_dialog({.kind = shell::MessageDialog::Kind::info,
                             .title = std::string(kUpdateWaitsTitle),
                             .message = answer.error()});
  }
}

void open_link(shell::App& app, std::string_view link) {
  if (auto url = Url::parse(link)) site::open_external(app, *url);
}

void go_home(shell::App& app) {
  // If the join fails, nothing runs. Quoting makes the serialized URL a script string literal, so
  // "/app" on the site becomes location.href="…/app".
  auto home = site::site_base_url().join("/app");
  if (home) run_in_main(app, "location.href=" + quote_for_script(home->serialize()));
}

void open_main_page_in_browser(shell::App& app) {
  auto main = app.window("main");
  if (!main) return;
  auto current = main->url();
  // Only a site URL is handed to the system. A local start page or any other host is ignored.
  if (current && site::is_site_url(*current)) site::open_external(app, *current);
}

void close_main(shell::App& app) {
  if (auto main = app.window("main")) (void)main->close();
}

void show_pages(shell::App& app) {
  if (auto main = site::show_main_window(app)) (void)main->eval(std::string(PAGES_SCRIPT));
}

const std::map<std::string, std::function<void(shell::App&)>, std::less<>>& menu_actions() {
  // Built on the first call and shared by later calls.
  static const std::map<std::string, std::function<void(shell::App&)>, std::less<>> actions{
      {"back", [](shell::App& app) { run_in_main(app, "history.back()"); }},
      {"reload", [](shell::App& app) { run_in_main(app, "location.reload()"); }},
      {"home", go_home},
      {"browser", open_main_page_in_browser},
      {"close_window", close_main},
      {"pages", show_pages},
      {"settings", open_settings},
      {"check_updates", check_for_updates},
      {"help_mail", [](shell::App& app) { open_link(app, kSupportMailLink); }},
      {"help_download", [](shell::App& app) { open_link(app, kDownloadPageLink); }},
      {"show", [](shell::App& app) { site::show_main_window(app); }},
  };
  return actions;
}

void quit(shell::App& app, const kestrow::EngineClient& engine) {
  if (auto ctl = app.state().get<Guarded<kestrow::Ctl>>()) kestrow::quit_guard(app, ctl, engine);
}

// The engine's actions; a failure is its text alone on a line of standard error.
void open_for_engine(shell::App& app, const kestrow::EngineClient& engine,
                     shell::Result (*open)(shell::App&, const kestrow::EngineClient&)) {
  if (auto opened = open(app, engine); !opened) log::line("", opened.error());
}

shell::Result open_setup_window(shell::App& app, const kestrow::EngineClient& engine) {
  return kestrow::open_engine_window(app, engine, kestrow::SETUP_WINDOW);
}

}  // namespace

void handle_menu_event(shell::App& app, const std::string& id,
                       const kestrow::EngineClient& engine) {
  const auto& actions = menu_actions();
  // The table is checked before the fixed ids, so an id in the table would shadow them.
  if (auto action = actions.find(id); action != actions.end()) {
    action->second(app);
  } else if (id == "quit") {
    quit(app, engine);
  } else if (id == "update") {
    install_update(app, engine);
  } else if (id == "kes_setup") {
    open_for_engine(app, engine, open_setup_window);
  } else if (id == "orvet") {
    open_for_engine(app, engine, kestrow::open_orvet_app);
  } else if (id.starts_with("go:")) {
    open_page_in_main(app, std::string_view(id).substr(3));
  }
}

void handle_tray_click(shell::App& app, const shell::TrayEvent& event) {
  // Pressing the button, or clicking with any other button, leaves the window alone.
  if (event.kind == shell::TrayEvent::Kind::click &&
      event.button == shell::TrayEvent::Button::left &&
      event.state == shell::TrayEvent::ButtonState::up) {
    site::show_main_window(app);
  }
}

}  // namespace veyla::program
