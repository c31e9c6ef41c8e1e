/*
 * Shows desktop notifications over D-Bus and reports clicks on them. Every call to the service
 * starts on the thread that owns the creating thread's main context; show() from any other thread
 * queues the work there and waits on a promise. Each notification first asks GetCapabilities
 * whether the service reads markup, then calls Notify and records the returned id with the
 * notification's extra map. ActionInvoked, NotificationClosed and the name watch then look up,
 * drop or clear those ids.
 */
#include "shell/gtk/desktop/desktop_notifications.hpp"

#include <chrono>
#include <future>
#include <mutex>

#include "common/log.hpp"
#include "shell/gtk/desktop/dbus_error.hpp"
#include "shell/gtk/glib/callback.hpp"
#include "shell/gtk/glib/main_context.hpp"
#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Longer than D-Bus's own time-out for the call, so the service's answer or D-Bus's verdict
// comes first; this one only guards against an event loop that stopped.
constexpr auto kAnswerTimeout = std::chrono::seconds(40);

using Extra = std::map<std::string, std::string>;
using Done = std::function<void(Result)>;

}  // namespace

// Owned through a shared_ptr. D-Bus replies, queued jobs and signal handlers hold only a weak_ptr,
// so work that finishes after the owner is gone finds no State and stops there.
struct DesktopNotifications::State {
  GObjectRef<GDBusConnection> connection;
  std::string app_name;
  // Captured at construction, so show() can tell whether it runs on that context's owner and, if
  // not, where to queue the work.
  std::shared_ptr<GMainContext> context{g_main_context_ref_thread_default(), g_main_context_unref};
  std::map<guint32, Extra> shown;  // the current service's id -> extra; event-loop thread only
  guint action_subscription = 0;
  guint closed_subscription = 0;
  guint service_watch = 0;

  std::mutex mutex;
  ActionListener listener;  // guarded by mutex

  ~State() {
    if (service_watch) g_bus_unwatch_name(service_watch);
    if (action_subscription) {
      g_dbus_connection_signal_unsubscribe(connection.get(), action_subscription);
    }
    if (closed_subscription) {
      g_dbus_connection_signal_unsubscribe(connection.get(), closed_subscription);
    }
  }

  // Serves as the user data of both D-Bus calls. send allocates it, each reply callback takes it
  // back into a unique_ptr, and notify releases it again to the Notify call, so it has one owner
  // at a time.
  struct Pending {
    std::weak_ptr<State> state;
    Notification notification;
    Done done;
  };

  // Asks the service whether it reads markup, then sends the notification; `done` gets the
  // outcome on the event-loop thread. Asked each time: a service that restarts may be another.
  void send(const Notification& notification, std::weak_ptr<State> self, Done done) const {
    g_dbus_connection_call(
        connection.get(), kService, kPath, kService, "GetCapabilities", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          // Without an answer the text goes as it is; the notification's own call tells what
          // went wrong.
          notify(std::move(pending), reply && has_capability(reply, "body-markup"));
        },
        new Pending{std::move(self), notification, std::move(done)});
  }

  // Reads the reply's strings in place ("&s"); the first match returns true, and an empty list
  // returns false.
  static bool has_capability(GVariant* capabilities, std::string_view wanted) {
    g_autoptr(GVariantIter) names = nullptr;
    g_variant_get(capabilities, "(as)", &names);
    const char* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name)) {
      if (wanted == name) return true;
    }
    return false;
  }

  // Runs on the event-loop thread from the GetCapabilities reply. `done` is called exactly once,
  // either here or from the Notify reply.
  static void notify(std::unique_ptr<Pending> request, bool reads_markup) {
    auto alive = request->state.lock();
    // State may end between the two calls; Notify is then never sent.
    if (!alive) return request->done(std::unexpected("notifications have shut down"));
    const Notification& notification = request->notification;
    // A service that reads markup would take "<" or "&" in a site's text for a tag or an
    // entity. The title is never markup.
    g_autofree char* body = reads_markup ? g_markup_escape_text(notification.body.c_str(), -1)
                                         : g_strdup(notification.body.c_str());
    // Action key "default" with the label "Open"; action_invoked turns only this key into a tap.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    // The arguments are: app name, replaces-id 0 for a new notification, no icon, the title as
    // summary, the body, the actions, no hints (nullptr gives an empty a{sv}), and expire -1,
    // which leaves the time-out to the service.
    g_dbus_connection_call(
        alive->connection.get(), kService, kPath, kService, "Notify",
        g_variant_new("(susssasa{sv}i)", alive->app_name.c_str(), 0u, "",
                      notification.title.c_str(), body, &actions, nullptr, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          g_autoptr(GError) error = nullptr;
          g_autoptr(GVariant) reply =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (!reply) {
            pending->done(
                std::unexpected("the notification service failed: " + dbus_error_text(error)));
            return;
          }
          guint32 id = 0;
          g_variant_get(reply, "(u)", &id);
          // The id is kept only while State lives. The extra map is moved out because Pending is
          // freed on return.
          if (auto state = pending->state.lock()) {
            state->shown[id] = std::move(pending->notification.extra);
          }
          pending->done({});
        },
        request.release());
  }

  // The next service hands out the same ids for notifications of its own. The bus tells of a
  // service's end before any answer or signal of its successor arrives.
  void service_gone() { shown.clear(); }

  // Only the "default" action counts, and only for an id still in `shown`: one shown by the
  // current service and not yet closed.
  void action_invoked(guint32 id, std::string_view action) {
    if (action != "default") return;
    const auto entry = shown.find(id);
    if (entry == shown.end()) return;
    const Extra extra = entry->second;
    // The listener is copied under the mutex, since on_action may replace it from another thread,
    // and it is called after the lock is released.
    ActionListener current;
    {
      std::lock_guard lock(mutex);
      current = listener;
    }
    if (current) current("tap", extra);
  }

  void closed(guint32 id) { shown.erase(id); }

  using SignalHandler = void (*)(State&, GVariant* parameters);

  // The handler captures a weak State, so a signal that arrives after State's end does nothing.
  // The lambda goes to GLib as user data together with its free function, which runs when the
  // subscription ends.
  guint subscribe(const char* signal, SignalHandler handler, std::weak_ptr<State> self) {
    auto on_signal = [weak = std::move(self), handler](GDBusConnection*, const char*, const char*,
                                                       const char*, const char*,
                                                       GVariant* parameters) {
      if (auto state = weak.lock()) handler(*state, parameters);
    };
    // Kept until the subscription ends.
    using Callback = HeapCallback<void(GDBusConnection*, const char*, const char*, const char*,
                                       const char*, GVariant*),
                                  decltype(on_signal)>;
    return g_dbus_connection_signal_subscribe(
        connection.get(), kService, kService, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        Callback::function, Callback::data(std::move(on_signal)), Callback::destroy);
  }
};

// Without a session bus, no subscription or watch is made, and show() fails at once.
DesktopNotifications::DesktopNotifications(GDBusConnection* session, std::string app_name)
    : state_(std::make_shared<State>()) {
  state_->app_name = std::move(app_name);
  if (!session) return;
  state_->connection = add_ref(session);
  state_->action_subscription = state_->subscribe(
      "ActionInvoked",
      [](State& state, GVariant* parameters) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 id = 0;
        const char* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        state.action_invoked(id, action);
      },
      state_);
  // Only the vanished handler is set. It gets a raw State pointer, and the watch is removed in
  // ~State.
  state_->service_watch = g_bus_watch_name_on_connection(
      session, kService, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const char*, gpointer data) {
        static_cast<State*>(data)->service_gone();
      },
      state_.get(), nullptr);
  state_->closed_subscription = state_->subscribe(
      "NotificationClosed",
      [](State& state, GVariant* parameters) {
        // The second field is the close reason, which passing nullptr discards.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
        guint32 id = 0;
        g_variant_get(parameters, "(uu)", &id, nullptr);
        state.closed(id);
      },
      state_);
}

DesktopNotifications::~DesktopNotifications() = default;

Result DesktopNotifications::show(const Notification& notification) {
  if (!state_->connection) return std::unexpected("no session bus to show notifications on");
  if (g_main_context_is_owner(state_->context.get())) {
    state_->send(notification, state_, [](Result result) {
      if (!result) log::line("notify", "couldn't show a notification: " + result.error());
    });
    return {};
  }

  // Shared between the caller and the queued job, because either may outlive the other after a
  // time-out.
  auto answer = std::make_shared<std::promise<Result>>();
  auto outcome = answer->get_future();
  // If State is gone when the loop runs this job, the waiting caller receives the shutdown error.
  queue_on(state_->context.get(), [weak = std::weak_ptr<State>(state_), notification, answer] {
    auto state = weak.lock();
    if (!state) return answer->set_value(std::unexpected("notifications have shut down"));
    state->send(notification, weak, [answer](Result result) { answer->set_value(result); });
  });
  // Once the time-out passes, the caller gets its own error; a late answer still lands in the
  // shared promise, unread.
  if (outcome.wait_for(kAnswerTimeout) != std::future_status::ready) {
    return std::unexpected("the notification service did not answer");
  }
  return outcome.get();
}

// The mutex is needed because action_invoked reads the listener on the event-loop thread, while
// this may run on another thread.
void DesktopNotifications::on_action(ActionListener listener) {
  std::lock_guard lock(state_->mutex);
  state_->listener = std::move(listener);
}

}  // namespace veyla::shell::gtk
