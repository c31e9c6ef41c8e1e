#include "shell/gtk/desktop/logind_keep_awake.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {

namespace {

// logind answers at once; a bus that hangs must not hold the caller for long.
constexpr int kCallTimeoutMs = 10'000;

std::string failure(std::string_view what, const GError* error) {
  return std::string(what) + ": " + error->message;
}

class LogindKeepAwake final : public KeepAwake {
 public:
  LogindKeepAwake(std::string who, std::string why) : who_(std::move(who)), why_(std::move(why)) {}
  ~LogindKeepAwake() override { withdraw(); }
  LogindKeepAwake(const LogindKeepAwake&) = delete;
  LogindKeepAwake& operator=(const LogindKeepAwake&) = delete;

  std::expected<void, std::string> set_awake(bool awake) override {
    if (!awake) {
      withdraw();
      return {};
    }
    if (lock_ >= 0) return {};  // logind keeps the lock we hold until we close it
    auto lock = inhibit();
    if (!lock) return std::unexpected(lock.error());
    lock_ = *lock;
    return {};
  }

 private:
  void withdraw() {
    if (lock_ < 0) return;
    close(lock_);
    lock_ = -1;
  }

  // A connection of our own rather than GIO's shared one, which ends the whole process when the
  // system bus goes away. A closed one is replaced at the next request.
  std::expected<GDBusConnection*, std::string> system_bus() {
    if (bus_ && !g_dbus_connection_is_closed(bus_.get())) return bus_.get();
    bus_.reset();
    g_autoptr(GError) error = nullptr;
    g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!address) return std::unexpected(failure("no system bus", error));
    bus_.reset(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!bus_) return std::unexpected(failure("couldn't connect to the system bus", error));
    return bus_.get();
  }

  // The descriptor of a new inhibitor lock.
  std::expected<int, std::string> inhibit() {
    auto bus = system_bus();
    if (!bus) return std::unexpected(bus.error());
    GUnixFDList* received = nullptr;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_with_unix_fd_list_sync(
        *bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "Inhibit", g_variant_new("(ssss)", "idle", who_.c_str(), why_.c_str(), "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &received, nullptr,
        &error);
    g_autoptr(GUnixFDList) descriptors = received;
    if (!reply)
      return std::unexpected(failure("couldn't take an inhibitor lock from logind", error));
    if (!descriptors) return std::unexpected(std::string("logind sent no inhibitor descriptor"));
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    // A duplicate that closes on exec: a program we start must not keep the computer awake.
    const int lock = g_unix_fd_list_get(descriptors, index, &error);
    if (lock < 0) return std::unexpected(failure("no inhibitor descriptor", error));
    return lock;
  }

  std::string who_;
  std::string why_;
  GObjectRef<GDBusConnection> bus_;
  int lock_ = -1;
};

}  // namespace

std::unique_ptr<KeepAwake> logind_keep_awake(std::string who, std::string why) {
  return std::make_unique<LogindKeepAwake>(std::move(who), std::move(why));
}

}  // namespace veyla::shell::gtk
