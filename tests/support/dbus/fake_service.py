"""What the fake D-Bus services share: their report lines and their life on the bus."""

import json
import signal
import sys

from gi.repository import Gio, GLib


class Report:
    """One JSON object a line on standard output, appended to a file too when one is named."""

    def __init__(self, path):
        self.path = path

    def tell(self, entry):
        line = json.dumps(entry)
        print(line, flush=True)
        if self.path:
            with open(self.path, "a", encoding="utf-8") as out:
                out.write(line + "\n")


def serve_name(bus, name, report, on_acquired=None):
    """Owns `name` and serves until SIGTERM or SIGINT; reports "ready" once the name is ours, and
    then calls `on_acquired`."""
    loop = GLib.MainLoop()

    def acquired(*_):
        report.tell({"event": "ready"})
        if on_acquired:
            on_acquired()

    def lost(*_):
        print("couldn't own " + name, file=sys.stderr)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    for number in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, number, loop.quit)
    loop.run()
