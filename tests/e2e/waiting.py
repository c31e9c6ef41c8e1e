"""Waiting for conditions instead of sleeping: generous time-outs, and a report of what was seen."""

import time

# Long enough for a loaded machine that starts a web engine; a passing run waits far less.
TIMEOUT = 45.0


class Unmet(AssertionError):
    pass


def wait_until(what, probe, timeout=TIMEOUT, interval=0.1):
    """Calls probe() until it returns (True, seen) and returns seen. On time-out raises Unmet
    naming `what` and the last thing the probe saw."""
    deadline = time.monotonic() + timeout
    while True:
        done, seen = probe()
        if done:
            return seen
        if time.monotonic() >= deadline:
            raise Unmet(f"{what}: not so after {timeout:.0f} s; last seen: {seen}")
        time.sleep(interval)


def holds_throughout(what, probe, duration, interval=0.1):
    """Calls probe() for `duration` seconds; raises Unmet as soon as it returns (False, seen)."""
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        ok, seen = probe()
        if not ok:
            raise Unmet(f"{what}: broken; seen: {seen}")
        time.sleep(interval)
