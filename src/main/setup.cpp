/*
 * Runs start-up in a fixed order: deep-link listening, the engine settings into the guarded
 * control state, the tray menu, the tray icon, the app menu and main window, the start links, the
 * window's event hook, and last the worker threads. Each step that returns an error ends setup_app
 * at once with that text, so nothing after it is built. The three tray status items go into the
 * shared state before the supervisor starts, so its first tick already finds the item it relabels.
 * Start links are opened only after the main window exists, since they open in it.
 */
#include "main/setup.hpp"

#include <type_traits>
#include <vector>

#include "config/identity.hpp"
#include "kestrow/engine_settings.hpp"
#include "main/app_menu.hpp"
#include "main/deep_links.hpp"
#include "main/main_window.hpp"
#include "main/menu_actions.hpp"
#include "notify/notifications.hpp"
#include "platform/os.hpp"
#include "power/power_settings.hpp"
#include "power/power_worker.hpp"
#include "shell/local_pages.hpp"
#include "site/site_urls.hpp"
#include "update/update_loop.hpp"

namespace veyla::program {

namespace {

using Entries = std::vector<std::shared_ptr<shell::MenuEntry>>;

// With no deep-link facility nothing is registered at all. The URL listener is set before the
// plugin settings are read, so it exists even when no scheme is configured; it keeps its own copy
// of the reload flag's pointer but refers to the app by reference.
void listen_for_deep_links(shell::App& app, const ReloadPending& reload_pending) {
  auto* links = app.deep_links();
  if (!links) return;
  links->on_open_urls([&app, reload_pending](const nlohmann::json& payload) {
    on_deep_link_urls(app, payload, *reload_pending);
  });
  const auto& plugins = app.context().app_config.plugins;
  auto settings = plugins.find("deep-link");
  if (settings == plugins.end()) return;
  // A missing "/desktop/schemes" entry yields an empty array, so the loop registers nothing.
  auto schemes = settings->second.value("/desktop/schemes"_json_pointer, nlohmann::json::array());
  for (const auto& scheme : schemes) {
    // The first non-string entry or failed registration ends the loop and leaves the later schemes
    // unregistered; setup still goes on, as the test with a failing scheme shows.
    if (!scheme.is_string() || !links->register_scheme(scheme.get<std::string>())) return;
  }
}

void load_engine_settings(shell::App& app, Guarded<kestrow::Ctl>& ctl) {
  auto state = ctl.lock();  // held around the read: the writers hold it too
  const auto prefs = kestrow::read_engine_settings(app);
  // Only enabled and autostart are set; the other fields of the control state keep their values.
  state->enabled = prefs.enabled;
  state->autostart = prefs.autostart;
}

// Creates menu entries until the first failure, which it keeps; later calls then make nothing.
class EntryMaker {
 public:
  explicit EntryMaker(shell::App& app) : app_(app) {}

  // The lambda takes id and text by reference and moves them, which holds because make calls it at
  // once, within this call.
  std::shared_ptr<shell::MenuItem> item(std::string id, std::string text, bool enabled = true) {
    return make([&] {
      return app_.create_menu_item(
          {.id = std::move(id), .text = std::move(text), .enabled = enabled});
    });
  }
  std::shared_ptr<shell::MenuEntry> separator() {
    return make([&] { return app_.create_separator(); });
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  // The return type is the value type of what create returns, so the result of create_menu_item
  // becomes a plain item pointer. Once an error is kept, create is never called, so no menu entry
  // is made after the first failure and only that first error is reported.
  template <typename Create>
  auto make(Create create) -> typename std::invoke_result_t<Create>::value_type {
    if (error_) return nullptr;
    auto created = create();
    if (!created) {
      error_ = created.error();
      return nullptr;
    }
    return *created;
  }

  shell::App& app_;
  std::optional<std::string> error_;
};

// The three status items are kept apart from the menu so they can be stored in the shared state
// and relabelled later.
struct TrayItems {
  std::shared_ptr<shell::MenuItem> kes_state;
  std::shared_ptr<shell::MenuItem> update;
  std::shared_ptr<shell::MenuItem> power_state;
  std::shared_ptr<shell::Menu> menu;
};

// Builds the tray items and TRAY_MENU, reading power.json on the way.
std::expected<TrayItems, std::string> build_tray_menu(shell::App& app,
                                                      Guarded<power::Power>& power) {
  EntryMaker make(app);
  TrayItems tray;
  tray.kes_state = make.item("kes_state", "Kestrow: off", false);
  tray.update = make.item("update", "Restart to update", false);
  // Checked before power.json is read, so a failure here leaves the power mode untouched.
  if (make.error()) return std::unexpected(*make.error());

  const std::string mode = power::read_power_mode(app);  // read outside the lock
  // The tray item below starts with "may sleep" whatever mode was read.
  power.lock()->mode = mode;

  tray.power_state = make.item("power_state", "This computer may sleep", false);
  auto show = make.item("show", "Open Veyla");
  auto first_separator = make.separator();
  auto kes_setup = make.item("kes_setup", "Open Kestrow setup");
  auto orvet = make.item("orvet", "Open Orvet");
  auto second_separator = make.separator();
  auto quit = make.item("quit", "Quit Veyla");
  // One check covers all seven creations, since EntryMaker makes nothing after a failure and keeps
  // its first error.
  if (make.error()) return std::unexpected(*make.error());

  // The menu's order differs from creation order: Open Veyla, a separator, the engine status, the
  // two open items, the power status, a separator, the update item and Quit.
  auto menu = app.create_menu(Entries{show, first_separator, tray.kes_state, kes_setup, orvet,
                                      tray.power_state, second_separator, tray.update, quit});
  if (!menu) return std::unexpected(menu.error());
  tray.menu = *menu;
  return tray;
}

// Each lock is taken and released in turn, so no two are held at once.
void store_status_items(const SharedState& shared, const TrayItems& tray) {
  shared.ctl->lock()->item = tray.kes_state;
  shared.upd->lock()->tray_item = tray.update;
  shared.power->lock()->tray_item = tray.power_state;
}

shell::WindowSpec main_window_spec(shell::App& app, const SharedState& shared, bool visible,
                                   std::shared_ptr<shell::Menu> menu) {
  const auto version = app.context().package.version.to_string();
  return shell::WindowSpec{
      .label = "main",
      .content = shell::LocalPage{"index.html"},
      .title = "Veyla",
      .inner_size = {1280, 840},
      .min_inner_size = shell::LogicalSize{900, 600},
      .visible = visible,
      .init_script = desktop_init_script(version, platform::kOsName, site::site_origin()),
      .menu = std::move(menu),
      .on_navigation =
          [&app, frames = shared.frames,
           reload_pending = shared.reload_pending](const shell::Navigation& navigation) {
            // The guard gets the frame hosts and reload flag through pointer copies taken when the
            // spec is built, and the app by reference.
            return main_navigation_guard(app, navigation, *frames, *reload_pending);
          },
      .on_new_window = [&app](const Url& url) { main_new_window(app, url); },
  };
}

// A failed lookup or no start links both end quietly, as the test with failing start links shows.
void open_links_at_start(shell::App& app, const ReloadPending& reload_pending) {
  auto* links = app.deep_links();
  if (!links) return;
  auto current = links->current_links();
  if (!current || !*current) return;
  for (const auto& link : **current) open_deep_link(app, link, *reload_pending);
}

}  // namespace

std::string desktop_init_script(std::string_view version, std::string_view platform,
                                std::string_view site_origin) {
  // Values are pasted in between quotes as given; for version 0.6.41 on linux the script begins
  // window.__TW_DESKTOP__={version:"0.6.41",platform:"linux",veyla:" and ends with
  // ",kestrow:true,nimbrel:true};.
  std::string script = "window.__TW_DESKTOP__={version:\"";
  script += version;
  script += "\",platform:\"";
  script += platform;
  script += "\",veyla:\"";
  script += site_origin;
  script += "\",kestrow:true,nimbrel:true};";
  return script;
}

std::expected<void, std::string> setup_app(shell::App& app, const SharedState& shared,
                                           bool started_in_background) {
  listen_for_deep_links(app, shared.reload_pending);
  load_engine_settings(app, *shared.ctl);

  auto tray = build_tray_menu(app, *shared.power);
  if (!tray) return std::unexpected(tray.error());
  store_status_items(shared, *tray);

  const auto& icon = app.context().default_window_icon;
  // A missing icon stops setup before the tray is created.
  if (!icon) return std::unexpected("app icon");
  // Left clicks don't open the menu; they reach handle_tray_click, which shows the main window on
  // a released left click.
  auto tray_icon = app.create_tray(
      {.id = "tray",
       .icon = *icon,
       .tooltip = "Veyla",
       .menu = tray->menu,
       .menu_on_left_click = false,
       .on_event = [&app](const shell::TrayEvent& event) { handle_tray_click(app, event); }});
  if (!tray_icon) return std::unexpected(tray_icon.error());

  auto menu = build_app_menu(app);
  if (!menu) return std::unexpected(menu.error());
  // A background start builds the window hidden; the tray is still made.
  auto main = app.build_window(main_window_spec(app, shared, !started_in_background, *menu));
  if (!main) return std::unexpected(main.error());

  open_links_at_start(app, shared.reload_pending);

  (*main)->on_event([&app, window = std::weak_ptr(*main), upd = shared.upd,
                     reload_pending = shared.reload_pending,
                     ctl = shared.ctl](shell::WindowEvent& event) {
    // The handler holds the window only weakly, so it keeps no strong reference to its own window;
    // events that arrive after the window is gone are dropped.
    if (auto main_window = window.lock()) {
      on_main_window_event(*main_window, event, *upd, *reload_pending, *ctl, app.clock());
    }
  });

  // A supervisor that fails to start stops setup, and then the notification, update and power
  // workers are never started.
  auto supervisor = shared.supervisor->start(app, shared.ctl, shared.engine);
  if (!supervisor) return std::unexpected(supervisor.error());
  notify::register_notification_click(app);
  notify::spawn_notify_pull(app, *shared.notify_pull);
  update::spawn_update_loop(app, *shared.update_loop, shared.upd, shared.ctl, shared.engine,
                            {.first_pass = config::update_first_pass_wait(),
                             .between_passes = config::update_pass_wait()});
  // Without it the computer may sleep, and the rest still works.
  (void)shared.power_thread->start(app.clock(), shared.ctl, shared.power,
                                   app.keep_awake("Veyla", std::string(power::kLineHolding)));
  return {};
}

}  // namespace veyla::program
