#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "shell/gtk/desktop/retry_backoff.hpp"
#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {

// The log area of the tray icon and its registration.
inline constexpr const char* kTrayLogArea = "tray";

// Keeps a StatusNotifierItem registered with the desktop's org.kde.StatusNotifierWatcher: it
// registers with every watcher that takes the name, and while that watcher refuses or fails (one
// may own its name before it exports its object) tries again after each back-off delay. A new
// watcher starts the round again; a watcher that goes away ends it. At most one registration is
// under way at a time.
class WatcherRegistration {
 public:
  // Call on the thread that iterates the thread-default main context; everything runs there.
  // Without a watcher it logs once and registers when one appears.
  WatcherRegistration(GDBusConnection* connection, std::string item_name, RetryDelays delays);
  ~WatcherRegistration();
  WatcherRegistration(const WatcherRegistration&) = delete;
  WatcherRegistration& operator=(const WatcherRegistration&) = delete;

 private:
  static void on_answer(GObject* source, GAsyncResult* result, gpointer data);

  void watcher_appeared(const char* owner);
  void watcher_vanished();
  void register_now();
  void answered(GError* error);
  void retry_later();
  void stop_retry();

  GObjectRef<GDBusConnection> connection_;
  std::string item_name_;
  RetryBackoff backoff_;
  GObjectRef<GCancellable> cancellable_{g_cancellable_new()};
  GMainContext* context_ = g_main_context_get_thread_default();
  std::string watcher_;               // the owner's unique name; empty without a watcher
  std::optional<std::string> asked_;  // the watcher a registration under way went to
  GSource* retry_ = nullptr;          // the next attempt's timer
  guint watch_ = 0;
  bool told_no_watcher_ = false;
  bool told_refusal_ = false;  // for the current watcher
};

}  // namespace veyla::shell::gtk
