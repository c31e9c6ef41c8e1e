#pragma once

#include <gio/gio.h>

#include <expected>
#include <memory>
#include <string>

#include "shell/app.hpp"
#include "shell/gtk/desktop/dbus_menu.hpp"
#include "shell/gtk/desktop/retry_backoff.hpp"

namespace veyla::shell::gtk {

// The tray icon as a StatusNotifierItem of our own, with its menu exported over dbusmenu, so the
// desktop's tray host tells a primary click (Activate) from the menu's secondary click.
class StatusNotifierTray {
 public:
  // Call on the event-loop thread (the default main context's owner). Exports the item and its
  // menu on `session` under the name org.kde.StatusNotifierItem-<pid>-<n> and registers it with
  // org.kde.StatusNotifierWatcher, again with every new watcher and after each of
  // `retry_delays` while a watcher refuses (WatcherRegistration). Activate reaches spec.on_event
  // as a left click released; the menu's clicks reach the actions; all on the event-loop thread.
  static std::expected<std::unique_ptr<StatusNotifierTray>, std::string> create(
      GDBusConnection* session, TraySpec spec, MenuActions actions, RetryDelays retry_delays = {});
  ~StatusNotifierTray();  // unexports and releases the bus name
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

  struct State;

 private:
  explicit StatusNotifierTray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace veyla::shell::gtk
