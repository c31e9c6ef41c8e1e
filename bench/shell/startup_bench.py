#!/usr/bin/python3
"""Start-up and idle costs of veyla, held against the smallest WebKitGTK window.

Run by hand after a build (it is not a test):

    bench/shell/startup_bench.py build              # the build folder
    bench/shell/startup_bench.py build --runs 7 --idle 60

Each program starts --runs times, each time on an X screen and a session bus of its own with an
empty home; the time from exec to the first screenshot that shows the start page (polled) is the
first-load time. One more run of each measures the proportional set size (PSS) and the private
memory of the program and of WebKit's web and network processes once the start page shows and
again after --idle seconds, and the CPU time each (and each thread of the program) used while
idle. The baseline, minimal_webview, shows the same start page from a file.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time
from typing import NamedTuple

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import processes  # noqa: E402
import start_page_look  # noqa: E402
import waiting  # noqa: E402
from screenshot import Screen  # noqa: E402
from virtual_desktop import VirtualDesktop  # noqa: E402
from x_windows import XWindows  # noqa: E402

FIRST_LOAD_TARGET = 0.8  # seconds
IDLE_CPU_TARGET = 0.2  # percent of one core, veyla's own process
MEMORY_ALLOWANCE_MIB = 5.0  # over the baseline's total
ROLES = {"WebKitWebProces": "web process", "WebKitNetworkP": "network process"}


class Subject:
    def __init__(self, title, argv):
        self.title = title
        self.argv = argv


class Watch:
    """One run of a subject on its own desktop, seen from outside."""

    def __init__(self, desktop, subject):
        self.windows = XWindows(desktop.display)
        self.screen = Screen(desktop.display)
        self.started = time.monotonic()
        self.process = desktop.spawn(subject.argv, subject.title.replace(" ", "-"))

    def close(self):
        self.windows.close()
        self.screen.close()

    def seconds_to_start_page(self):
        def probe():
            if self.process.poll() is not None:
                raise waiting.Unmet(f"the program ended with {self.process.returncode}")
            shown = [w for w in self.windows.mapped() if w.pid == self.process.pid and not w.popup]
            if not shown:
                return False, "no window"
            look = start_page_look.look_at(self.screen.grab().pixels, shown[0])
            return look.is_start_page, look

        waiting.wait_until("the start page shows", probe, interval=0.005)
        return time.monotonic() - self.started

    def by_role(self):
        """{role: [pids]} of the program and the processes it started."""
        roles = {"program": [self.process.pid]}
        for pid in processes.descendants(self.process.pid):
            try:
                name = processes.name(pid)
            except OSError:
                continue
            role = next((r for prefix, r in ROLES.items() if name.startswith(prefix)), "other")
            roles.setdefault(role, []).append(pid)
        return roles

    def sample(self):
        """{role: Usage} now, and {thread name: CPU seconds} of the program's own threads."""
        usage = {}
        for role, pids in self.by_role().items():
            total = Usage(0.0, 0.0, 0.0)
            for pid in pids:
                try:
                    pss, private = processes.memory_kib(pid)
                    total += Usage(pss / 1024, private / 1024, processes.cpu_seconds(pid))
                except OSError:
                    continue  # ended meanwhile
            usage[role] = total
        return usage, processes.thread_cpu_seconds(self.process.pid)


class Usage(NamedTuple):
    pss_mib: float
    private_mib: float
    cpu_seconds: float

    def __add__(self, other):
        return Usage(*(mine + theirs for mine, theirs in zip(self, other)))


def run_once(subject, log_dir, measure):
    with VirtualDesktop(REPO, log_dir) as desktop:
        watch = Watch(desktop, subject)
        try:
            return measure(watch)
        finally:
            watch.close()


def first_load_times(subject, runs, log_dir):
    return [run_once(subject, log_dir, Watch.seconds_to_start_page) for _ in range(runs)]


def idle_costs(subject, idle_seconds, log_dir):
    def measure(watch):
        watch.seconds_to_start_page()
        after_start = watch.sample()
        time.sleep(idle_seconds)
        return after_start, watch.sample()

    return run_once(subject, log_dir, measure)


def verdict(ok):
    return "ok" if ok else "MISSED"


def report_first_loads(times_by_title):
    print("First load: exec to the start page on screen (median, fastest .. slowest)")
    for title, times in times_by_title.items():
        median = statistics.median(times)
        line = f"  {title:<16} {median:6.3f} s   ({min(times):.3f} .. {max(times):.3f})"
        if title == "veyla":
            line += f"   target < {FIRST_LOAD_TARGET} s: {verdict(median < FIRST_LOAD_TARGET)}"
        print(line)


def report_idle(costs_by_title, idle_seconds):
    print(f"\nMemory (MiB) after start and after {idle_seconds:.0f} s idle, CPU while idle "
          f"(% of one core)")
    print(f"  {'':<20} {'PSS':>8} {'PSS':>8} {'private':>8} {'private':>8}")
    print(f"  {'':<20} {'start':>8} {'idle':>8} {'start':>8} {'idle':>8}")
    private_totals = {}
    for title, ((start, start_threads), (idle, idle_threads)) in costs_by_title.items():
        print(f"  {title}")
        total = Usage(0.0, 0.0, 0.0)
        for role in sorted(idle, key=lambda r: (r != "program", r)):
            before = start.get(role, Usage(0.0, 0.0, 0.0))
            after = idle[role]
            cpu = percent_of_core(after.cpu_seconds - before.cpu_seconds, idle_seconds)
            line = (f"    {role:<18} {before.pss_mib:8.1f} {after.pss_mib:8.1f} "
                    f"{before.private_mib:8.1f} {after.private_mib:8.1f}   CPU {cpu:6.3f} %")
            if title == "veyla" and role == "program":
                line += f"   target < {IDLE_CPU_TARGET} %: {verdict(cpu < IDLE_CPU_TARGET)}"
            print(line)
            total += Usage(after.pss_mib, after.private_mib, 0.0)
        print(f"    {'total after idling':<18} {'':8} {total.pss_mib:8.1f} {'':8} "
              f"{total.private_mib:8.1f}")
        used = sorted(((idle_threads[t] - start_threads.get(t, 0.0), t) for t in idle_threads),
                      reverse=True)
        print("    program's threads that ran while idle: " + (", ".join(
            f"{t} {percent_of_core(seconds, idle_seconds):.3f} %" for seconds, t in used
            if seconds > 0) or "none"))
        private_totals[title] = total.private_mib
    if "veyla" in private_totals and "minimal webview" in private_totals:
        # Private memory, not PSS: PSS moves with whatever else maps the WebKit libraries meanwhile.
        excess = private_totals["veyla"] - private_totals["minimal webview"]
        within = excess <= MEMORY_ALLOWANCE_MIB
        print(f"  veyla's private memory over the baseline's after idling: {excess:+.1f} MiB   "
              f"target <= +{MEMORY_ALLOWANCE_MIB:.0f} MiB: {verdict(within)}")


def percent_of_core(cpu_seconds, wall_seconds):
    return 100 * cpu_seconds / wall_seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder (holds src/veyla)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=60.0, help="seconds")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    subjects = [
        Subject("veyla", [os.path.join(build, "src", "veyla")]),
        Subject("minimal webview", [os.path.join(build, "bench", "shell", "minimal_webview"),
                                    os.path.join(build, "config", "index.html")]),
    ]
    log_dir = tempfile.mkdtemp(prefix="veyla-bench-logs-")
    print(f"Logs of the runs: {log_dir}\n")
    report_first_loads({s.title: first_load_times(s, args.runs, log_dir) for s in subjects})
    report_idle({s.title: idle_costs(s, args.idle, log_dir) for s in subjects}, args.idle)


if __name__ == "__main__":
    main()
