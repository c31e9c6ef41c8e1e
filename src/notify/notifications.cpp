/*
 * Shows desktop notifications that may carry a page path, and opens that path in the main window
 * when a notification is tapped. The path is checked by is_safe_app_path both when it is attached
 * and when it is opened.
 */
#include "notify/notifications.hpp"

#include "common/log.hpp"
#include "site/deep_link_page.hpp"
#include "site/site_urls.hpp"
#include "site/window_actions.hpp"

namespace veyla::notify {

namespace {

// The same key is written by show_notification and read by open_notification_path.
constexpr const char* kPathKey = "path";

}  // namespace

void show_notification(shell::App& app, std::string title, std::string body,
                       const std::optional<std::string>& path) {
  shell::Notification notification{.title = std::move(title), .body = std::move(body)};
  if (path && site::is_safe_app_path(*path)) notification.extra[kPathKey] = *path;
  if (auto shown = app.show_notification(std::move(notification)); !shown) {
    log::line("notify", "couldn't show a notification: " + shown.error());
  }
}

void register_notification_click(shell::App& app) {
  app.on_notification_action(
      [handle = app.handle()](const std::string& action,
                              const std::map<std::string, std::string>& extra) {
        // The listener captures app.handle() rather than the App reference and reaches the app
        // through handle.with.
        handle.with([&](shell::App& running) { open_notification_path(running, action, extra); });
      });
}

void open_notification_path(shell::App& app, const std::string& action,
                            const std::map<std::string, std::string>& extra) {
  // The match is exact: "TAP", "default" and an empty action are ignored.
  if (action != "tap") return;
  auto main = site::show_main_window(app);
  // The window is brought forward before the path is looked at, so a tap without a safe path still
  // shows it.
  if (!main) return;
  const auto path = extra.find(kPathKey);
  if (path == extra.end() || !site::is_safe_app_path(path->second)) return;
  // A path that can't be joined to the site base, or a failed navigation, leaves the window
  // showing what it had.
  if (auto page = site::site_base_url().join(path->second)) (void)main->navigate(*page);
}

}  // namespace veyla::notify
