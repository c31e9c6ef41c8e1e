/*
 * Exports a model menu on a D-Bus connection through the com.canonical.dbusmenu interface. create
 * flattens the model into a vector of nodes whose indices serve as dbusmenu ids, then registers an
 * object whose vtable reads that vector to answer layout and property queries. Clicks from Event
 * or EventGroup go to the MenuActions callbacks. Each item also gets a listener that emits
 * ItemsPropertiesUpdated on the creating thread's main context. Nodes are added only inside
 * create, before registration, so ids stay fixed. The registration holds a raw State pointer, and
 * the listeners hold weak ones.
 */
#include "shell/gtk/desktop/dbus_menu.hpp"

#include <algorithm>
#include <vector>

#include "common/overloaded.hpp"
#include "shell/gtk/glib/main_context.hpp"
#include "shell/gtk/glib/object_ref.hpp"
#include "shell/menu_model.hpp"

namespace veyla::shell::gtk {

namespace {

// Used as the interface name of emitted signals, so it must match the name declared in the
// introspection XML below.
constexpr const char* kInterface = "com.canonical.dbusmenu";
// The layout's revision: entries are neither added nor removed once the menu is exported.
constexpr guint32 kRevision = 1;

// GDBus checks incoming call arguments against these signatures, so on_method_call can read
// parameters with fixed format strings.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
  </interface>
</node>
)xml";

GDBusInterfaceInfo* interface_info() {
  // The XML is parsed once, on the first call, and is never freed. interfaces[0] is the only
  // interface the XML declares.
  static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

// One entry of the exported menu; its dbusmenu id is its index, the root being 0.
struct Node {
  enum class Kind { root, item, separator, about, submenu };
  Kind kind = Kind::root;
  std::shared_ptr<ModelMenuItem> item;  // Kind::item
  std::string label;                    // Kind::about and Kind::submenu
  std::string app_name;                 // Kind::about
  // Index of the parent node. The root keeps 0, which is never read for it.
  int parent = 0;
  // Child ids in model order, which is also the order they appear in the layout.
  std::vector<int> children;
};

using PropertyNames = std::vector<std::string>;

// Copies the strings out of an "as" variant. An empty array yields an empty list, which properties
// treats as a request for every property.
PropertyNames property_names(GVariant* names) {
  PropertyNames result;
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const char* name = nullptr;
  while (g_variant_iter_next(&iter, "&s", &name)) result.emplace_back(name);
  return result;
}

}  // namespace

// Every underscore is doubled, so "Save_As" becomes "Save__As". A host that reads single
// underscores as mnemonic markers then shows the underscore literally.
std::string dbusmenu_label(std::string_view text) {
  std::string label;
  for (const char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

struct DbusMenu::State {
  GObjectRef<GDBusConnection> connection;
  std::string path;
  MenuActions actions;
  // Starts with the root at index 0, so the first model entry gets id 1.
  std::vector<Node> nodes{Node{}};
  // Zero means not registered, and the destructor skips unregistering in that case.
  guint registration = 0;
  std::vector<ModelMenuItem::Subscription> item_changes;

  // Unregistering stops GDBus from calling the vtable with a pointer to this freed State.
  ~State() {
    if (registration) g_dbus_connection_unregister_object(connection.get(), registration);
  }

  // Ids are vector indices, so a range check is enough; negative ids are rejected.
  bool known(int id) const { return id >= 0 && static_cast<std::size_t>(id) < nodes.size(); }

  // Builds a floating a{sv} dictionary. An empty wanted list includes every property the node has.
  // The caller must pass a known id.
  GVariant* properties(int id, const PropertyNames& wanted) const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    const auto add = [&](const char* name, GVariant* value) {
      if (wanted.empty() || std::ranges::find(wanted, name) != wanted.end()) {
        g_variant_builder_add(&builder, "{sv}", name, value);
      } else {
        // Values are created floating and the builder did not take this one, so sinking and then
        // unreffing frees it.
        g_variant_unref(g_variant_ref_sink(value));  // was floating
      }
    };
    const Node& node = nodes[static_cast<std::size_t>(id)];
    switch (node.kind) {
      case Node::Kind::root:
        add("children-display", g_variant_new_string("submenu"));
        break;
      case Node::Kind::item: {
        // The spec is read on every call, so replies carry the item's current text and enabled
        // state.
        const auto spec = node.item->spec();
        add("label", g_variant_new_string(dbusmenu_label(spec.text).c_str()));
        add("enabled", g_variant_new_boolean(spec.enabled));
        break;
      }
      case Node::Kind::separator:
        add("type", g_variant_new_string("separator"));
        break;
      case Node::Kind::about:
        add("label", g_variant_new_string(dbusmenu_label(node.label).c_str()));
        break;
      case Node::Kind::submenu:
        add("label", g_variant_new_string(dbusmenu_label(node.label).c_str()));
        add("children-display", g_variant_new_string("submenu"));
        break;
    }
    return g_variant_builder_end(&builder);
  }

  // The entry and its children down to `depth` levels (-1: all of them).
  GVariant* layout(int id, int depth, const PropertyNames& wanted) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Depth 0 returns just the entry. A negative depth stays -1 and so is unlimited. Example:
    // GetLayout(0, 1) returns the root with its direct children, each built with depth 0 and so
    // without grandchildren.
    if (depth != 0) {
      for (const int child : nodes[static_cast<std::size_t>(id)].children) {
        g_variant_builder_add(&children, "v", layout(child, depth < 0 ? -1 : depth - 1, wanted));
      }
    }
    // Each child layout was added as a "v", matching the av field of the (ia{sv}av) structure.
    return g_variant_new("(i@a{sv}av)", id, properties(id, wanted), &children);
  }

  void clicked(int id) const {
    const Node& node = nodes[static_cast<std::size_t>(id)];
    // Only an item that is enabled at click time, or an about entry, triggers a callback.
    // Separators, submenus, the root and unset callbacks are ignored.
    if (node.kind == Node::Kind::item && node.item->spec().enabled && actions.on_item) {
      actions.on_item(node.item->id());
    } else if (node.kind == Node::Kind::about && actions.on_about) {
      actions.on_about(node.app_name);
    }
  }

  // A new text or enabled state changes the item's properties, not the layout: hosts update the
  // entry they show without reading the menu again.
  void item_changed(int id) const {
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    // An empty name list sends all of the entry's properties.
    g_variant_builder_add(&updated, "(i@a{sv})", id, properties(id, {}));
    // With no destination the signal is broadcast. The nullptr for a(ias) produces an empty
    // removedProps array.
    g_dbus_connection_emit_signal(connection.get(), nullptr, path.c_str(), kInterface,
                                  "ItemsPropertiesUpdated",
                                  g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr), nullptr);
  }

  // Depth-first and preorder: each entry takes the next index before its submenu's entries do. For
  // entries [A, Sub{B}, C], A=1, Sub=2, B=3 and C=4. Returns the first error, which create
  // propagates.
  std::expected<void, std::string> add_entries(
      int parent, const std::vector<std::shared_ptr<MenuEntry>>& entries) {
    for (const auto& entry : entries) {
      Node node;
      node.parent = parent;
      const std::vector<std::shared_ptr<MenuEntry>>* submenu_entries = nullptr;
      using Read = std::expected<void, std::string>;
      auto read = visit_model_entry<void>(
          entry, Overloaded{
                     [&](const std::shared_ptr<ModelMenuItem>& item) -> Read {
                       node.kind = Node::Kind::item;
                       node.item = item;
                       return {};
                     },
                     [&](const std::shared_ptr<ModelSeparator>&) -> Read {
                       node.kind = Node::Kind::separator;
                       return {};
                     },
                     [&](const std::shared_ptr<ModelAboutItem>& about) -> Read {
                       node.kind = Node::Kind::about;
                       node.label = about->label;
                       node.app_name = about->app_name;
                       return {};
                     },
                     [&](const std::shared_ptr<ModelSubmenu>& submenu) -> Read {
                       node.kind = Node::Kind::submenu;
                       node.label = submenu->label;
                       // Recursion into these entries waits until this node is pushed, so they get
                       // its id as their parent.
                       submenu_entries = &submenu->entries;
                       return {};
                     },
                 });
      if (!read) return read;
      // The size before push_back equals the new node's index.
      const int id = static_cast<int>(nodes.size());
      nodes.push_back(std::move(node));
      // Re-indexes the parent after push_back instead of keeping a reference, because push_back
      // may reallocate the vector.
      nodes[static_cast<std::size_t>(parent)].children.push_back(id);
      if (submenu_entries) {
        if (auto added = add_entries(id, *submenu_entries); !added) return added;
      }
    }
    return {};
  }
};

namespace {

using State = DbusMenu::State;

// Callers return its result so that the handler ends after replying with the error.
void reply_unknown_id(GDBusMethodInvocation* invocation, int id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu entry has the id %d", id);
}

void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  // The State pointer given at registration, valid until ~State unregisters the object.
  auto& state = *static_cast<State*>(data);
  const std::string_view name = method;
  if (name == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = 0;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    const auto wanted = property_names(names);
    if (!state.known(parent)) return reply_unknown_id(invocation, parent);
    // The revision is constant because the layout never changes after export.
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(u@(ia{sv}av))", kRevision, state.layout(parent, depth, wanted)));
  } else if (name == "GetGroupProperties") {
    g_autoptr(GVariant) ids = nullptr;
    g_autoptr(GVariant) names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    const auto wanted = property_names(names);
    GVariantBuilder result;
    g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, ids);
    gint32 id = 0;
    // Unknown ids are skipped silently instead of failing the whole call.
    while (g_variant_iter_next(&iter, "i", &id)) {
      if (state.known(id)) {
        g_variant_builder_add(&result, "(i@a{sv})", id, state.properties(id, wanted));
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    if (!state.known(id)) return reply_unknown_id(invocation, id);
    // Requests only the one property, and the ref_sink takes ownership of the floating result. If
    // the entry lacks that property, for example enabled on a separator, the lookup returns null
    // and the call fails.
    g_autoptr(GVariant) properties = g_variant_ref_sink(state.properties(id, {property}));
    g_autoptr(GVariant) value = g_variant_lookup_value(properties, property, nullptr);
    if (!value) {
      return g_dbus_method_invocation_return_error(
          invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "menu entry %d has no property %s",
          id, property);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  } else if (name == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    // The event data and timestamp are skipped by passing nullptr.
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    if (!state.known(id)) return reply_unknown_id(invocation, id);
    const bool clicked = std::string_view(event) == "clicked";
    // Answer first: the handler may take a while, and the host should not wait for it.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (clicked) state.clicked(id);
  } else if (name == "EventGroup") {
    g_autoptr(GVariantIter) events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<int> clicked;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    const char* event = nullptr;
    // Unknown ids are reported as errors. Clicks are collected and run after the reply, in the
    // order they arrived.
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (!state.known(id)) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string_view(event) == "clicked") {
        clicked.push_back(id);
      }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const int clicked_id : clicked) state.clicked(clicked_id);
  } else if (name == "AboutToShow") {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!state.known(id)) return reply_unknown_id(invocation, id);
    // Always FALSE, since no entry is ever added or removed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_autoptr(GVariantIter) ids = nullptr;
    g_variant_get(parameters, "(ai)", &ids);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      if (!state.known(id)) g_variant_builder_add(&errors, "i", id);
    }
    // The nullptr yields an empty updatesNeeded array; only unknown ids are returned as errors.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, &errors));
  }
}

// Fixed values for the four read-only properties. Any other name gets UnknownProperty.
GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*,
                          const char* property, GError** error, gpointer) {
  const std::string_view name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

// No set_property handler, so all properties are read-only.
const GDBusInterfaceVTable kVTable = {on_method_call, on_get_property, nullptr, {}};

}  // namespace

// A null menu exports only the root. A menu that is not a ModelMenu, or an entry error from
// add_entries, fails before anything is registered.
std::expected<std::unique_ptr<DbusMenu>, std::string> DbusMenu::create(
    GDBusConnection* connection, const std::string& object_path, const std::shared_ptr<Menu>& menu,
    MenuActions actions) {
  // Shared ownership lets the item listeners hold weak references to the State.
  auto state = std::make_shared<State>();
  state->connection = add_ref(connection);
  state->path = object_path;
  state->actions = std::move(actions);
  if (menu) {
    auto model = std::dynamic_pointer_cast<ModelMenu>(menu);
    if (!model) return std::unexpected("the tray menu is not a menu model");
    if (auto added = state->add_entries(0, model->entries); !added) {
      return std::unexpected(added.error());
    }
  }

  g_autoptr(GError) error = nullptr;
  state->registration = g_dbus_connection_register_object(
      connection, object_path.c_str(), interface_info(), &kVTable, state.get(), nullptr, &error);
  if (!state->registration) {
    // Returning drops the State. Its registration is 0, so the destructor does not unregister.
    return std::unexpected("couldn't export the tray menu: " + std::string(error->message));
  }

  // Items change on any thread; the signals go out on ours. A change queued before the menu went
  // finds it gone.
  auto context =
      std::shared_ptr<GMainContext>(g_main_context_ref_thread_default(), g_main_context_unref);
  std::weak_ptr<State> weak = state;
  // Starts at 1 to skip the root. Only item nodes have a ModelMenuItem to listen to. The context
  // captured by each listener keeps the main context alive.
  for (std::size_t id = 1; id < state->nodes.size(); ++id) {
    if (!state->nodes[id].item) continue;
    state->item_changes.push_back(state->nodes[id].item->listen([weak, context, id] {
      queue_on(context.get(), [weak, id] {
        // Once the DbusMenu and its State are gone, lock fails and the queued change does nothing.
        if (auto alive = weak.lock()) alive->item_changed(static_cast<int>(id));
      });
    }));
  }
  return std::unique_ptr<DbusMenu>(new DbusMenu(std::move(state)));
}

// Defined here, where State is complete, so the owning pointer to it can be destroyed.
DbusMenu::~DbusMenu() = default;

}  // namespace veyla::shell::gtk
