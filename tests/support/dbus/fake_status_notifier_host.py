#!/usr/bin/python3
"""A StatusNotifierWatcher and tray host for tests.

Run it with Debian's /usr/bin/python3, which has the GObject bindings (python3-gi). Every command
works on the bus that DBUS_SESSION_BUS_ADDRESS names.

  fake_status_notifier_host.py watch [--report FILE] [--export-after MS] [--refuse N]
      Becomes org.kde.StatusNotifierWatcher, and the host that shows the items, until SIGTERM or
      SIGINT. With --export-after it takes the name first and exports the watcher's object MS
      milliseconds later, as some desktops' watchers do; with --refuse it fails the first N
      registrations. Reads each registered item's menu at once; as menu hosts do, it reads the
      menu again on LayoutUpdated and applies ItemsPropertiesUpdated to the menu it read. Writes
      one JSON object a line on standard output and appends it to FILE:
        {"event": "ready"}
        {"event": "exported"}
        {"event": "refused", "service": SERVICE, "sender": ":1.7"}
        {"event": "registered", "item": ITEM, "sender": ":1.7"}
        {"event": "registered again", "item": ITEM, "sender": ":1.7"}
        {"event": "layout", "item": ITEM, "cause": "registered" | "LayoutUpdated",
         "signal": [the signal's arguments], "layout": LAYOUT}
        {"event": "properties", "item": ITEM, "signal": [the signal's arguments],
         "layout": LAYOUT with the new properties}
        {"event": "unregistered", "item": ITEM}
  fake_status_notifier_host.py items
      Prints the registered items as a JSON array.
  fake_status_notifier_host.py properties [--item ITEM]
      Prints the item's properties as a JSON object, each pixmap as [width, height, "ARGB hex"].
  fake_status_notifier_host.py activate [--item ITEM] [--x X] [--y Y]
      Calls the item's Activate: a primary click on the icon.
  fake_status_notifier_host.py layout [--item ITEM]
      Prints the item's whole menu as LAYOUT.
  fake_status_notifier_host.py click TEXT [--item ITEM]
      Sends the event "clicked" to the menu entry that shows TEXT.

ITEM is "BUSNAME/OBJECT/PATH" as the watcher recorded it; by default the first registered item.
LAYOUT is {"id": 0, "properties": {...}, "children": [LAYOUT, ...]}, the properties as the item
sent them (in labels '_' marks a mnemonic and '__' stands for '_').
A command that fails prints why on standard error and exits with status 1.
"""

import argparse
import json
import sys

from gi.repository import Gio, GLib

from fake_service import Report, serve_name

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def pixmaps(value):
    """Icon pixmaps (a(iiay)) as [width, height, "ARGB hex"] each."""
    return [[width, height, bytes(data).hex()] for width, height, data in value]


def item_properties(properties):
    shown = dict(properties)
    for name in ("IconPixmap", "OverlayIconPixmap", "AttentionIconPixmap"):
        if name in shown:
            shown[name] = pixmaps(shown[name])
    if "ToolTip" in shown:
        icon, pixmap, title, text = shown["ToolTip"]
        shown["ToolTip"] = [icon, pixmaps(pixmap), title, text]
    return shown


def layout_json(node):
    ident, properties, children = node
    return {"id": ident, "properties": properties,
            "children": [layout_json(child) for child in children]}


def shown_text(label):
    """The label as a menu shows it: '__' is '_', a single '_' marks a mnemonic."""
    return label.replace("__", "\0").replace("_", "").replace("\0", "_")


def split_item(item):
    name, _, path = item.partition("/")
    return name, "/" + path


def call(bus, name, path, interface, method, parameters=None, reply_type=None):
    return bus.call_sync(name, path, interface, method, parameters,
                         GLib.VariantType(reply_type) if reply_type else None,
                         Gio.DBusCallFlags.NONE, 25000, None)


def get_property(bus, name, path, interface, prop):
    reply = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (interface, prop)), "(v)")
    return reply.unpack()[0]


def read_layout(bus, item):
    name, path = split_item(item)
    menu = get_property(bus, name, path, ITEM_INTERFACE, "Menu")
    reply = call(bus, name, menu, MENU_INTERFACE, "GetLayout",
                 GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return reply.unpack()[1]


def apply_properties(layout, updated, removed):
    """The layout (as LAYOUT) with ItemsPropertiesUpdated's changes applied."""
    properties = layout["properties"]
    for ident, changed in updated:
        if ident == layout["id"]:
            properties.update(changed)
    for ident, names in removed:
        if ident == layout["id"]:
            for name in names:
                properties.pop(name, None)
    for child in layout["children"]:
        apply_properties(child, updated, removed)
    return layout


class Watcher:
    def __init__(self, bus, report, refusals):
        self.bus = bus
        self.report = report
        self.refusals = refusals
        self.items = []
        self.subscriptions = {}
        self.layouts = {}
        bus.signal_subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                             "/org/freedesktop/DBus", None, Gio.DBusSignalFlags.NONE,
                             self.on_name_owner_changed)

    def export(self):
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        self.bus.register_object(WATCHER_PATH, node.interfaces[0], self.on_call, self.on_property,
                                 None)
        self.tell({"event": "exported"})
        return False

    def tell(self, entry):
        self.report.tell(entry)

    def on_property(self, _bus, _sender, _path, _interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def on_call(self, _bus, sender, _path, _interface, method, parameters, invocation):
        if method != "RegisterStatusNotifierItem":
            invocation.return_value(None)
            return
        service = parameters.unpack()[0]
        if self.refusals > 0:
            self.refusals -= 1
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed",
                                         "the test watcher refuses this registration")
            self.tell({"event": "refused", "service": service, "sender": sender})
            return
        item = sender + service if service.startswith("/") else service + "/StatusNotifierItem"
        invocation.return_value(None)
        if item in self.items:
            self.tell({"event": "registered again", "item": item, "sender": sender})
            return
        self.items.append(item)
        self.bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (item,)))
        self.tell({"event": "registered", "item": item, "sender": sender})
        GLib.idle_add(self.follow_menu, item)

    def follow_menu(self, item):
        name, path = split_item(item)
        try:
            menu = get_property(self.bus, name, path, ITEM_INTERFACE, "Menu")
        except GLib.Error as error:
            self.tell({"event": "error", "item": item, "message": error.message})
            return False
        self.subscriptions[item] = [
            self.bus.signal_subscribe(name, MENU_INTERFACE, signal_name, menu, None,
                                      Gio.DBusSignalFlags.NONE, self.on_menu_signal, item)
            for signal_name in ("LayoutUpdated", "ItemsPropertiesUpdated")]
        self.report_layout(item, "registered")
        return False

    def on_menu_signal(self, _bus, _sender, _path, _interface, signal_name, parameters, item):
        if signal_name == "LayoutUpdated":
            self.report_layout(item, signal_name, parameters.unpack())
        elif item in self.layouts:
            updated, removed = parameters.unpack()
            self.tell({"event": "properties", "item": item, "signal": [updated, removed],
                       "layout": apply_properties(self.layouts[item], updated, removed)})

    def report_layout(self, item, cause, signal_parameters=None):
        try:
            layout = layout_json(read_layout(self.bus, item))
        except GLib.Error as error:
            self.tell({"event": "error", "item": item, "message": error.message})
            return
        self.layouts[item] = layout
        entry = {"event": "layout", "item": item, "cause": cause, "layout": layout}
        if signal_parameters is not None:
            entry["signal"] = signal_parameters
        self.tell(entry)

    def on_name_owner_changed(self, _bus, _sender, _path, _interface, _signal, parameters,
                              *_user_data):
        name, _old, new = parameters.unpack()
        if new:
            return
        for item in [item for item in self.items if split_item(item)[0] == name]:
            self.items.remove(item)
            self.layouts.pop(item, None)
            for subscription in self.subscriptions.pop(item, []):
                self.bus.signal_unsubscribe(subscription)
            self.bus.emit_signal(None, WATCHER_PATH, WATCHER_NAME,
                                 "StatusNotifierItemUnregistered", GLib.Variant("(s)", (item,)))
            self.tell({"event": "unregistered", "item": item})


def watch(bus, args):
    report = Report(args.report)
    watcher = Watcher(bus, report, args.refuse)  # kept until the loop ends
    if args.export_after is None:
        watcher.export()
        serve_name(bus, WATCHER_NAME, report)
    else:
        serve_name(bus, WATCHER_NAME, report,
                   lambda: GLib.timeout_add(args.export_after, watcher.export))


def registered_items(bus):
    return list(get_property(bus, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME,
                             "RegisteredStatusNotifierItems"))


def chosen_item(bus, args):
    if args.item:
        return args.item
    items = registered_items(bus)
    if not items:
        raise RuntimeError("no item is registered with the watcher")
    return items[0]


def find_entry(layout, text):
    ident, properties, children = layout
    if shown_text(properties.get("label", "")) == text:
        return ident
    for child in children:
        found = find_entry(child, text)
        if found is not None:
            return found
    return None


def main():
    parser = argparse.ArgumentParser(description="A StatusNotifierWatcher and host for tests.")
    commands = parser.add_subparsers(dest="command", required=True)
    watch_command = commands.add_parser("watch")
    watch_command.add_argument("--report")
    watch_command.add_argument("--export-after", type=int)
    watch_command.add_argument("--refuse", type=int, default=0)
    commands.add_parser("items")
    for name in ("properties", "layout", "activate", "click"):
        command = commands.add_parser(name)
        command.add_argument("--item")
        if name == "activate":
            command.add_argument("--x", type=int, default=0)
            command.add_argument("--y", type=int, default=0)
        if name == "click":
            command.add_argument("text")
    args = parser.parse_args()

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        if args.command == "watch":
            watch(bus, args)
        elif args.command == "items":
            print(json.dumps(registered_items(bus)))
        elif args.command == "properties":
            name, path = split_item(chosen_item(bus, args))
            reply = call(bus, name, path, "org.freedesktop.DBus.Properties", "GetAll",
                         GLib.Variant("(s)", (ITEM_INTERFACE,)), "(a{sv})")
            print(json.dumps(item_properties(reply.unpack()[0])))
        elif args.command == "activate":
            name, path = split_item(chosen_item(bus, args))
            call(bus, name, path, ITEM_INTERFACE, "Activate",
                 GLib.Variant("(ii)", (args.x, args.y)))
        elif args.command == "layout":
            print(json.dumps(layout_json(read_layout(bus, chosen_item(bus, args)))))
        elif args.command == "click":
            item = chosen_item(bus, args)
            ident = find_entry(read_layout(bus, item), args.text)
            if ident is None:
                raise RuntimeError("no menu entry shows " + json.dumps(args.text))
            name, path = split_item(item)
            menu = get_property(bus, name, path, ITEM_INTERFACE, "Menu")
            call(bus, name, menu, MENU_INTERFACE, "Event",
                 GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("i", 0), 0)))
    except (GLib.Error, RuntimeError) as error:
        print(getattr(error, "message", str(error)), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
