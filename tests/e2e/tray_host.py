"""The fake tray host of tests/support/dbus on a desktop's session bus: it stands in for the
desktop's StatusNotifierWatcher, and clicks the program's tray icon and menu as a user would."""

import json
import os
import subprocess
import sys

import processes
import waiting

TRAY_SEPARATOR = "separator"


class TrayHost:
    def __init__(self, desktop):
        self._desktop = desktop
        self._script = os.path.join(desktop.repo, "tests", "support", "dbus",
                                    "fake_status_notifier_host.py")
        self._starts = 0
        self._start()

    def restart(self, *options):
        """Ends the host and starts a new one, as a desktop's panel restarts; `options` as the
        fake host's watch command takes them."""
        processes.end_tree(self._process)
        self._start(*options)

    def _start(self, *options):
        self._starts += 1
        self._report = self._desktop.path(f"tray-host-{self._starts}.jsonl")
        self._process = self._desktop.spawn(
            [sys.executable, self._script, "watch", "--report", self._report, *options],
            "tray-host", stdout=subprocess.DEVNULL)
        waiting.wait_until("the fake tray host owns the watcher's name",
                           lambda: (self._ready(), self._report_text()))

    def registered_items(self):
        return [event["item"] for event in self._events() if event["event"] == "registered"]

    def wait_for_item_of(self, veyla):
        """Waits until the program registers its tray item; by then its set-up has built the tray,
        and it goes on to build the main window before it handles any other request."""
        return veyla.wait_for("the program registers its tray item with the watcher",
                              lambda: (bool(self.registered_items()), self._report_text()))

    def menu(self):
        """The tray menu's top level as [(label, enabled) or TRAY_SEPARATOR]."""
        layout = json.loads(self.command("layout"))
        entries = []
        for child in layout["children"]:
            properties = child["properties"]
            if properties.get("visible", True) is False:
                continue
            if properties.get("type") == "separator":
                entries.append(TRAY_SEPARATOR)
            else:
                entries.append((properties.get("label", ""), properties.get("enabled", True)))
        return entries

    def item_properties(self):
        return json.loads(self.command("properties"))

    def command(self, *arguments):
        """Runs one command of the fake host and returns what it printed."""
        result = subprocess.run([sys.executable, self._script, *arguments],
                                env=self._desktop.env, capture_output=True, text=True,
                                timeout=waiting.TIMEOUT)
        if result.returncode != 0:
            raise AssertionError(f"fake tray host {' '.join(arguments)} failed: {result.stderr}")
        return result.stdout

    def _events(self):
        # Only whole lines: the host may be writing the last one.
        lines = self._report_text().split("\n")[:-1]
        return [json.loads(line) for line in lines if line.strip()]

    def _ready(self):
        if self._process.poll() is not None:
            raise waiting.Unmet(f"the fake tray host ended with {self._process.returncode}; see "
                                f"{self._desktop.log_path('tray-host')}")
        return any(event["event"] == "ready" for event in self._events())

    def _report_text(self):
        try:
            with open(self._report, encoding="utf-8") as report:
                return report.read()
        except FileNotFoundError:
            return ""
