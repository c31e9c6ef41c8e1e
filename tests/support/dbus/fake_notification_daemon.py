#!/usr/bin/python3
"""A desktop notification service for tests.

Run it with Debian's /usr/bin/python3, which has the GObject bindings (python3-gi). Every command
works on the bus that DBUS_SESSION_BUS_ADDRESS names.

  fake_notification_daemon.py serve [--report FILE] [--markup]
      Becomes org.freedesktop.Notifications until SIGTERM or SIGINT; with --markup it tells that
      it reads bodies as markup (the capability "body-markup"), as most services do. Writes one
      JSON object a line on standard output and appends it to FILE:
        {"event": "ready"}
        {"event": "notify", "id": 1, "app_name": ..., "replaces_id": 0, "app_icon": ...,
         "summary": ..., "body": ..., "actions": [...], "hints": {...}, "expire_timeout": -1}
        {"event": "action", "id": 1, "action": "default"}
        {"event": "closed", "id": 1, "reason": 2}
  fake_notification_daemon.py last
      Prints the last notification's "notify" object, or null when none has come.
  fake_notification_daemon.py invoke-default [ID]
      A click on notification ID (by default the last one): ActionInvoked(ID, "default"), then
      NotificationClosed(ID, 2), as a real service does.
  fake_notification_daemon.py close ID
      NotificationClosed(ID, 1): the notification expired.

The commands other than serve reach the service through its test interface
org.veyla.test.FakeNotifications on /org/freedesktop/Notifications.
A command that fails prints why on standard error and exits with status 1.
"""

import argparse
import json
import sys

from gi.repository import Gio, GLib

from fake_service import Report, serve_name

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST_INTERFACE = "org.veyla.test.FakeNotifications"

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.veyla.test.FakeNotifications">
    <method name="Last"><arg name="json" type="s" direction="out"/></method>
    <method name="InvokeDefault"><arg name="id" type="u" direction="in"/></method>
    <method name="Close"><arg name="id" type="u" direction="in"/></method>
  </interface>
</node>
"""


class Service:
    def __init__(self, bus, report, capabilities):
        self.bus = bus
        self.report = report
        self.capabilities = capabilities
        self.next_id = 1
        self.last = None
        node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
        for interface in node.interfaces:
            bus.register_object(PATH, interface, self.on_call, None, None)

    def tell(self, entry):
        self.report.tell(entry)

    def emit(self, name, signature, values):
        self.bus.emit_signal(None, PATH, NAME, name, GLib.Variant(signature, values))

    def closed(self, ident, reason):
        self.emit("NotificationClosed", "(uu)", (ident, reason))
        self.tell({"event": "closed", "id": ident, "reason": reason})

    def on_call(self, _bus, _sender, _path, _interface, method, parameters, invocation):
        if method == "Notify":
            (app_name, replaces_id, app_icon, summary, body, actions, hints,
             expire_timeout) = parameters.unpack()
            ident = replaces_id or self.next_id
            self.next_id = max(self.next_id, ident + 1)
            self.last = {"event": "notify", "id": ident, "app_name": app_name,
                         "replaces_id": replaces_id, "app_icon": app_icon, "summary": summary,
                         "body": body, "actions": actions, "hints": hints,
                         "expire_timeout": expire_timeout}
            invocation.return_value(GLib.Variant("(u)", (ident,)))
            self.tell(self.last)
        elif method == "CloseNotification":
            invocation.return_value(None)
            self.closed(parameters.unpack()[0], 3)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "veyla tests", "1.0", "1.2")))
        elif method == "Last":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.last),)))
        elif method == "InvokeDefault":
            ident = parameters.unpack()[0] or (self.last or {}).get("id")
            if not ident:
                invocation.return_dbus_error(TEST_INTERFACE + ".NoNotification",
                                             "no notification has been shown")
                return
            invocation.return_value(None)
            self.emit("ActionInvoked", "(us)", (ident, "default"))
            self.tell({"event": "action", "id": ident, "action": "default"})
            self.closed(ident, 2)
        elif method == "Close":
            invocation.return_value(None)
            self.closed(parameters.unpack()[0], 1)


def serve(bus, args):
    report = Report(args.report)
    capabilities = ["actions", "body"] + (["body-markup"] if args.markup else [])
    _service = Service(bus, report, capabilities)  # kept until the loop ends
    serve_name(bus, NAME, report)


def control(bus, method, parameters=None, reply_type=None):
    return bus.call_sync(NAME, PATH, TEST_INTERFACE, method, parameters,
                         GLib.VariantType(reply_type) if reply_type else None,
                         Gio.DBusCallFlags.NONE, 25000, None)


def main():
    parser = argparse.ArgumentParser(description="A desktop notification service for tests.")
    commands = parser.add_subparsers(dest="command", required=True)
    serve_command = commands.add_parser("serve")
    serve_command.add_argument("--report")
    serve_command.add_argument("--markup", action="store_true")
    commands.add_parser("last")
    commands.add_parser("invoke-default").add_argument("id", type=int, nargs="?", default=0)
    commands.add_parser("close").add_argument("id", type=int)
    args = parser.parse_args()

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    try:
        if args.command == "serve":
            serve(bus, args)
        elif args.command == "last":
            print(control(bus, "Last", None, "(s)").unpack()[0])
        elif args.command == "invoke-default":
            control(bus, "InvokeDefault", GLib.Variant("(u)", (args.id,)))
        elif args.command == "close":
            control(bus, "Close", GLib.Variant("(u)", (args.id,)))
    except GLib.Error as error:
        print(error.message, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
