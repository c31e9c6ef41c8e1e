/*
 * Keeps the item registered with whichever process owns the StatusNotifierWatcher name, driven by
 * a watch on that name. When a watcher appears, the backoff is reset and the item is registered;
 * when it vanishes, retries stop and a line is logged. Each call goes to the owner's unique name,
 * which is kept in asked_, so an answer that arrives after the watcher has changed leads to a new
 * call instead of counting. A refusal is logged once per watcher and retried after the next
 * backoff delay.
 */
#include "shell/gtk/desktop/watcher_registration.hpp"

#include <utility>

#include "common/log.hpp"
#include "shell/gtk/desktop/dbus_error.hpp"

namespace veyla::shell::gtk {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

}  // namespace

WatcherRegistration::WatcherRegistration(GDBusConnection* connection, std::string item_name,
                                         RetryDelays delays)
    : connection_(add_ref(connection)), item_name_(std::move(item_name)), backoff_(delays) {
  // The callbacks receive this, so the object must stay at this address until the destructor
  // removes the watch.
  watch_ = g_bus_watch_name_on_connection(
      connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char* owner, gpointer data) {
        static_cast<WatcherRegistration*>(data)->watcher_appeared(owner);
      },
      [](GDBusConnection*, const char*, gpointer data) {
        static_cast<WatcherRegistration*>(data)->watcher_vanished();
      },
      this, nullptr);
}

WatcherRegistration::~WatcherRegistration() {
  // Cancelling first makes a pending call finish as cancelled, which on_answer ignores, so no
  // answer reaches the destroyed object.
  g_cancellable_cancel(cancellable_.get());
  stop_retry();
  g_bus_unwatch_name(watch_);
}

void WatcherRegistration::watcher_appeared(const char* owner) {
  watcher_ = owner;
  backoff_.reset();
  told_refusal_ = false;
  stop_retry();
  // A registration still under way went to the previous watcher; its answer starts this round.
  if (!asked_) register_now();
}

void WatcherRegistration::watcher_vanished() {
  watcher_.clear();
  stop_retry();
  // watcher_appeared leaves told_no_watcher_ set, so only the first vanishing is logged.
  if (told_no_watcher_) return;
  told_no_watcher_ = true;
  log::line(kTrayLogArea,
            "no StatusNotifierWatcher on the session bus; the tray icon shows when one starts");
}

void WatcherRegistration::register_now() {
  // Sent to the owner itself, so that each answer is known to come from the watcher asked.
  asked_ = watcher_;
  // A timeout of -1 takes the default; the cancellable lets the destructor end the call.
  g_dbus_connection_call(connection_.get(), watcher_.c_str(), kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", item_name_.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_answer, this);
}

void WatcherRegistration::on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  // The answer carries nothing: only whether it failed.
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
    g_variant_unref(reply);
  }
  // Cancelled only when the registration is destroyed.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  static_cast<WatcherRegistration*>(data)->answered(error);
}

void WatcherRegistration::answered(GError* error) {
  // Clears asked_, so a later appearance can register at once. An answer from a watcher that is no
  // longer current is dropped, and the current one, if any, is asked. For example, if A vanishes
  // and B appears while A's call is pending, the answer finds A ≠ B and registers with B.
  const std::string asked = *std::exchange(asked_, std::nullopt);
  if (asked != watcher_) {
    if (!watcher_.empty()) register_now();
    return;
  }
  // Success needs nothing more; it stands until the watcher changes.
  if (!error) return;
  if (!told_refusal_) {
    told_refusal_ = true;
    log::line(kTrayLogArea, "the StatusNotifierWatcher refused the tray icon: " +
                                dbus_error_text(error) + "; trying again");
  }
  retry_later();
}

void WatcherRegistration::retry_later() {
  // Each refusal takes the next delay from backoff_, which watcher_appeared resets.
  retry_ = g_timeout_source_new(static_cast<guint>(backoff_.next().count()));
  g_source_set_callback(
      retry_,
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<WatcherRegistration*>(data);
        // Drops this source from retry_ before asking again; returning G_SOURCE_REMOVE then ends
        // the source, which is already destroyed.
        self.stop_retry();
        self.register_now();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(retry_, context_);
}

void WatcherRegistration::stop_retry() {
  if (!retry_) return;
  // Destroying detaches the source from its context, so it never fires; the unref then drops the
  // reference held in retry_ and leaves it null.
  g_source_destroy(retry_);
  g_source_unref(std::exchange(retry_, nullptr));
}

}  // namespace veyla::shell::gtk
