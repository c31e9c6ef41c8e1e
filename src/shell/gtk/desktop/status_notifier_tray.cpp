/*
 * Exports the program's tray icon as a StatusNotifierItem on the session bus. create converts the
 * icon to network-order ARGB, builds the D-Bus menu at /MenuBar and registers the item object at
 * /StatusNotifierItem with State as callback data. It then asks for a bus name unique to the
 * process and hands that name to a watcher registration. Property reads answer from the stored
 * spec, and the three activation methods become click events for spec.on_event.
 */
#include "shell/gtk/desktop/status_notifier_tray.hpp"

#include <unistd.h>

#include <atomic>

#include "common/log.hpp"
#include "shell/gtk/desktop/icon_pixmap.hpp"
#include "shell/gtk/desktop/watcher_registration.hpp"
#include "shell/gtk/glib/object_ref.hpp"

namespace veyla::shell::gtk {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

// The interface declares read-only properties and four methods, and no signals.
constexpr const char* kItemIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
  </interface>
</node>
)xml";

GDBusInterfaceInfo* item_interface_info() {
  // Parsed on the first call and kept for the life of the process; interfaces[0] is the only
  // interface the XML declares.
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kItemIntrospection, nullptr);
  return node->interfaces[0];
}

// The item's bus name: unique in the process, as hosts expect it.
std::string next_bus_name() {
  static std::atomic<int> count = 0;
  // The second tray made by process 4242 gets org.kde.StatusNotifierItem-4242-2; the atomic
  // counter keeps two threads from drawing the same number.
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

}  // namespace

struct StatusNotifierTray::State {
  GObjectRef<GDBusConnection> connection;
  TraySpec spec;
  std::vector<std::uint8_t> argb;
  std::string bus_name = next_bus_name();
  std::unique_ptr<DbusMenu> menu;
  // A 0 here means nothing was registered or owned, and the destructor skips it.
  guint registration = 0;
  guint name_owner = 0;
  std::unique_ptr<WatcherRegistration> watcher_registration;

  ~State() {
    // Torn down in the reverse of the order create sets things up: the watcher registration first,
    // then the bus name, then the exported object.
    watcher_registration.reset();
    if (name_owner) g_bus_unown_name(name_owner);
    if (registration) g_dbus_connection_unregister_object(connection.get(), registration);
  }

  GVariant* pixmaps() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    // An empty argb gives an empty array rather than a pixmap with no bytes.
    if (!argb.empty()) {
      // Each pixmap is width, height and bytes; g_variant_new_fixed_array copies the bytes out of
      // argb.
      g_variant_builder_add(
          &builder, "(ii@ay)", static_cast<gint32>(spec.icon.width),
          static_cast<gint32>(spec.icon.height),
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
    }
    return g_variant_builder_end(&builder);
  }

  void click(TrayEvent::Button button) const {
    if (spec.on_event) {
      spec.on_event(TrayEvent{
          .kind = TrayEvent::Kind::click, .button = button, .state = TrayEvent::ButtonState::up});
    }
  }
};

namespace {

using ItemState = StatusNotifierTray::State;

void on_item_method_call(GDBusConnection*, const char*, const char*, const char*,
                         const char* method, GVariant*, GDBusMethodInvocation* invocation,
                         gpointer data) {
  const auto& state = *static_cast<ItemState*>(data);
  const std::string_view name = method;
  // The call is answered before the click runs, whatever the handler then does; Scroll is answered
  // and otherwise ignored.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The protocol's secondary activation is a middle click; ContextMenu comes from hosts that
  // would rather have the item show its menu.
  if (name == "Activate") {
    state.click(TrayEvent::Button::left);
  } else if (name == "SecondaryActivate") {
    state.click(TrayEvent::Button::middle);
  } else if (name == "ContextMenu") {
    state.click(TrayEvent::Button::right);
  }
}

GVariant* on_item_get_property(GDBusConnection*, const char*, const char*, const char*,
                               const char* property, GError** error, gpointer data) {
  const auto& state = *static_cast<ItemState*>(data);
  const std::string_view name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(state.spec.id.c_str());
  if (name == "Title") return g_variant_new_string(state.spec.tooltip.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return state.pixmaps();
  // The icon is given only as pixels; every icon-name property is empty.
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" ||
      name == "AttentionIconName") {
    return g_variant_new_string("");
  }
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  }
  if (name == "ToolTip") {
    // ToolTip is icon name, pixmaps, title and body: the same pixmap, the tooltip text as title
    // and an empty body.
    return g_variant_new("(s@a(iiay)ss)", "", state.pixmaps(), state.spec.tooltip.c_str(), "");
  }
  // When true, hosts are told that a left click opens the menu.
  if (name == "ItemIsMenu") return g_variant_new_boolean(state.spec.menu_on_left_click);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

// With no set_property handler, every property stays read-only.
const GDBusInterfaceVTable kItemVTable = {on_item_method_call, on_item_get_property, nullptr, {}};

}  // namespace

std::expected<std::unique_ptr<StatusNotifierTray>, std::string> StatusNotifierTray::create(
    GDBusConnection* session, TraySpec spec, MenuActions actions, RetryDelays retry_delays) {
  if (!session) return std::unexpected("no session bus for the tray icon");
  // The icon is converted before anything is exported, so a bad icon leaves the bus untouched.
  auto argb = network_order_argb(spec.icon);
  if (!argb) return std::unexpected("tray icon: " + argb.error());

  auto state = std::make_unique<State>();
  state->connection = add_ref(session);
  state->argb = std::move(*argb);
  auto menu = DbusMenu::create(session, kMenuPath, spec.menu, std::move(actions));
  // Returning here destroys state; its destructor skips the registration and name, both still 0.
  if (!menu) return std::unexpected(menu.error());
  state->menu = std::move(*menu);
  // spec is moved only after DbusMenu::create has read spec.menu.
  state->spec = std::move(spec);

  g_autoptr(GError) error = nullptr;
  // state.get() stays valid for the callbacks, because State's destructor unregisters the object
  // before State itself goes.
  state->registration = g_dbus_connection_register_object(
      session, kItemPath, item_interface_info(), &kItemVTable, state.get(), nullptr, &error);
  if (!state->registration) {
    return std::unexpected("couldn't export the tray icon: " + std::string(error->message));
  }

  // The only callback given is the one for a lost name, and it logs only while the connection
  // still exists.
  state->name_owner = g_bus_own_name_on_connection(
      session, state->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
      [](GDBusConnection* bus, const char* name, gpointer) {
        // Without a connection the bus itself is gone, and with it every tray host.
        if (bus)
          log::line(kTrayLogArea, std::string("the tray icon doesn't own its bus name ") + name);
      },
      nullptr, nullptr);
  // The bus handles our name request before the registration that follows it, so the watcher
  // finds the name owned.
  state->watcher_registration =
      std::make_unique<WatcherRegistration>(session, state->bus_name, retry_delays);
  // The tray takes ownership of State, so destroying the tray undoes everything create set up.
  return std::unique_ptr<StatusNotifierTray>(new StatusNotifierTray(std::move(state)));
}

StatusNotifierTray::StatusNotifierTray(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defaulted here, where State is a complete type, so unique_ptr<State> can delete it.
StatusNotifierTray::~StatusNotifierTray() = default;

}  // namespace veyla::shell::gtk
