"""The real program running on a private desktop, watched from outside: its windows, what they
show, and its log."""

import os
import signal
import subprocess
from typing import NamedTuple

import waiting
from screenshot import Screen
from start_page_look import StartPageLook, look_at
from x_windows import TopLevel, XWindows

_LOG_TAIL_CHARS = 3000


class Seen(NamedTuple):
    window: TopLevel | None
    look: StartPageLook | None

    def __str__(self):
        return f"{self.window}: {self.look}" if self.window else "no window shown"


class Veyla:
    def __init__(self, desktop, program, arguments, log_name="veyla"):
        self.desktop = desktop
        self.log_name = log_name
        self.process = desktop.spawn([program, *arguments], log_name)
        self._windows = XWindows(desktop.display)
        self._screen = Screen(desktop.display)
        self._shots = 0

    def close(self):
        self._windows.close()
        self._screen.close()

    @property
    def pid(self):
        return self.process.pid

    def top_levels(self):
        """Mapped top-level windows of this process, menus included."""
        return [window for window in self._windows.mapped() if window.pid == self.pid]

    def shown_windows(self):
        return [window for window in self.top_levels() if not window.popup]

    def click(self, x, y):
        self._windows.click(x, y)

    def wm_class(self, window):
        return self._windows.wm_class(window.window_id)

    def main_window_look(self):
        """The main window and what it shows, or nothing while no window is shown."""
        shown = self.shown_windows()
        if not shown:
            return Seen(None, None)
        return Seen(shown[0], look_at(self._screen.grab().pixels, shown[0]))

    def wait_for_look(self, what, condition):
        """Waits until the main window is shown and `condition(look)` holds; returns
        (main window, look)."""

        def probe():
            seen = self.main_window_look()
            return seen.window is not None and condition(seen.look), seen

        return self.wait_for(what, probe)

    def screenshot(self, label):
        self._shots += 1
        path = os.path.join(self.desktop.log_dir, f"{self.log_name}-{self._shots:02d}-{label}.png")
        return self._screen.grab().save(path)

    def wait_for(self, what, probe, timeout=waiting.TIMEOUT):
        """wait_until that also fails as soon as the program ends, and leaves a screenshot and the
        program's log in the failure."""

        def probe_while_running():
            if self.process.poll() is not None:
                raise waiting.Unmet(f"{what}: veyla ended with {self.process.returncode}")
            return probe()

        try:
            return waiting.wait_until(what, probe_while_running, timeout)
        except waiting.Unmet as unmet:
            raise waiting.Unmet(f"{unmet}\n{self.evidence()}") from None

    def expect_throughout(self, what, probe, duration):
        try:
            waiting.holds_throughout(what, probe, duration)
        except waiting.Unmet as unmet:
            raise waiting.Unmet(f"{unmet}\n{self.evidence()}") from None

    def evidence(self):
        """A screenshot's path and the end of the program's log, for a failure message."""
        try:
            shot = "screenshot: " + self.screenshot("failure")
        except RuntimeError as error:
            shot = f"no screenshot: {error}"
        log = self.desktop.log_path(self.log_name)
        return f"{shot}\nthe program's log ({log}) ends:\n{self.log_tail()}"

    def wait_for_end(self, what):
        """Waits until the program ends by itself; end_cleanly then judges how it ended."""
        try:
            self.process.wait(waiting.TIMEOUT)
        except subprocess.TimeoutExpired:
            raise waiting.Unmet(f"{what}: veyla still runs after {waiting.TIMEOUT:.0f} s\n"
                                f"{self.evidence()}") from None

    def end_cleanly(self):
        """Unless the program ended as the test awaited, ends it the way a session's end does
        (SIGTERM). It must exit with 0 and leave no GLib critical in its log: each is a
        programming error."""
        if self.process.returncode is None:
            if self.process.poll() is not None:
                raise AssertionError(f"veyla ended early, with {self.process.returncode}")
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(waiting.TIMEOUT)
            except subprocess.TimeoutExpired:
                raise AssertionError(f"veyla still runs {waiting.TIMEOUT:.0f} s after SIGTERM")
        if self.process.returncode != 0:
            raise AssertionError(f"veyla ended with {self.process.returncode}")
        criticals = [line for line in self.log_text().splitlines() if "-CRITICAL **" in line]
        if criticals:
            raise AssertionError("veyla logged criticals:\n" + "\n".join(criticals))

    def log_tail(self):
        return self.log_text()[-_LOG_TAIL_CHARS:]

    def log_text(self):
        try:
            with open(self.desktop.log_path(self.log_name), errors="replace") as log:
                return log.read()
        except OSError as error:
            return f"(no log: {error})"
