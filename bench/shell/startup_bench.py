#!/usr/bin/python3
"""Start-up and idle costs of veyla, held against the smallest WebKitGTK window.

Run by hand after a build (it is not a test):

    bench/shell/startup_bench.py BUILD                  # BUILD: the build folder
    bench/shell/startup_bench.py BUILD --runs 7 --breakdown-runs 3 --idle 60 --idle-runs 3

Every start runs on an X screen and a session bus of its own with an empty home; veyla and the
baseline, minimal_webview showing the same start page from a file, start in turns, so both meet
the same load of the machine. It prints:

1. First paint: exec to the first screenshot that shows the whole start page, the median of
   --runs starts each, and veyla's median as a ratio of the baseline's.
2. Where the time goes: the steps seen from outside in those same starts (WebKit's processes
   appear, the window maps, the page is drawn), and --breakdown-runs more starts of each with
   start_marks preloaded, which marks the steps inside the processes (gtk_init done, web process
   asked for, its libraries loaded, load started / committed / finished, DOM ready, the view's
   first draw). Every time is seconds from exec, a median over the runs.
3. Memory and idle CPU: --idle-runs more starts of each, both programs side by side, sampled once
   the start page shows and again after --idle seconds: proportional and private memory of the
   program and of WebKit's processes, and the CPU each (and each thread of the program) used in
   between, every worker of veyla running; the median over the runs.
"""

import argparse
import contextlib
import dataclasses
import os
import statistics
import sys
import tempfile
import time
from typing import NamedTuple

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

import processes  # noqa: E402
import start_page_look  # noqa: E402
import waiting  # noqa: E402
from screenshot import Screenshot  # noqa: E402
from virtual_desktop import VirtualDesktop  # noqa: E402
from x_windows import XWindows  # noqa: E402

FIRST_PAINT_RATIO_TARGET = 0.8  # veyla's median over the baseline's
IDLE_CPU_TARGET = 0.2  # percent of one core, veyla's own process
MEMORY_ALLOWANCE_MIB = 5.0  # over the baseline's total
ROLES = {"WebKitWebProces": "web process", "WebKitNetworkP": "network process"}
START_PAGE_SHOWN = "start page shown (whole)"
MARK_PREFIX = "start-mark "


class Subject(NamedTuple):
    title: str
    argv: list


class WindowCamera:
    """Screenshots of one window's area only: a poll that grabs less sees the page sooner."""

    def __init__(self, display_name):
        self._display = Gdk.Display.open(display_name)
        if self._display is None:
            raise RuntimeError(f"cannot open the X display {display_name}")

    def look(self, window):
        root = self._display.get_default_screen().get_root_window()
        left, top = max(window.x, 0), max(window.y, 0)
        width = min(window.x + window.width, root.get_width()) - left
        height = min(window.y + window.height, root.get_height()) - top
        pixbuf = Gdk.pixbuf_get_from_window(root, left, top, width, height)
        if pixbuf is None:
            return None
        here = dataclasses.replace(window, x=0, y=0, width=width, height=height)
        return start_page_look.look_at(Screenshot(pixbuf).pixels, here)

    def close(self):
        """Call while the X server still runs; GDK ends the process if it meets the connection
        after the server has gone, so nothing of it is kept."""
        self._display.close()
        self._display = None


def direct_children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as children:
            return [int(child) for child in children.read().split()]
    except OSError:
        return []


def role_of(pid):
    try:
        name = processes.name(pid)
    except OSError:
        return None
    return next((role for prefix, role in ROLES.items() if name.startswith(prefix)), None)


class Watch:
    """One start of a subject on its own desktop, seen from outside."""

    def __init__(self, desktop, subject, log_name):
        self.desktop = desktop
        self.log_name = log_name
        self.windows = XWindows(desktop.display)
        self.camera = WindowCamera(desktop.display)
        self.started = time.monotonic()
        self.process = desktop.spawn(subject.argv, log_name)

    def close(self):
        self.windows.close()
        self.camera.close()

    def steps_to_start_page(self):
        """{step: seconds from exec} of what an outside observer sees, up to the start page."""
        steps = {}

        def seen(step):
            steps.setdefault(step, time.monotonic() - self.started)

        def probe():
            if self.process.poll() is not None:
                raise waiting.Unmet(f"the program ended with {self.process.returncode}")
            for child in direct_children(self.process.pid):
                if role := role_of(child):
                    seen(f"{role} started")
            shown = [w for w in self.windows.mapped() if w.pid == self.process.pid and not w.popup]
            if not shown:
                return False, "no window"
            seen("window mapped (seen)")
            look = self.camera.look(shown[0])
            if look is None:
                return False, "no image of the window"
            if look.menu_bar_height is not None:
                seen("page background drawn")
            if look.is_start_page:
                seen(START_PAGE_SHOWN)
            return look.is_start_page, look

        waiting.wait_until("the start page shows", probe, interval=0.002)
        return steps

    def inside_marks(self):
        """{"role: step": seconds from exec} that start_marks wrote into the log."""
        marks = {}
        with open(self.desktop.log_path(self.log_name), errors="replace") as log:
            for line in log:
                if not line.startswith(MARK_PREFIX):
                    continue
                seconds, step = line[len(MARK_PREFIX):].rstrip("\n").split(" ", 1)
                marks.setdefault(step, float(seconds) - self.started)
        return marks

    def by_role(self):
        """{role: [pids]} of the program and the processes it started."""
        roles = {"program": [self.process.pid]}
        for pid in processes.descendants(self.process.pid):
            roles.setdefault(role_of(pid) or "other", []).append(pid)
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


class RoleIdle(NamedTuple):
    pss_start: float
    pss_idle: float
    private_start: float
    private_idle: float
    cpu_percent: float


class Idle(NamedTuple):
    roles: dict  # {role: RoleIdle}
    threads: dict  # {thread name: CPU % of one core while idle}, the program's own threads

    @staticmethod
    def between(start, end, seconds):
        (start_usage, start_threads), (end_usage, end_threads) = start, end
        roles = {}
        for role, after in end_usage.items():
            before = start_usage.get(role, Usage(0.0, 0.0, 0.0))
            roles[role] = RoleIdle(before.pss_mib, after.pss_mib, before.private_mib,
                                   after.private_mib,
                                   percent_of_core(after.cpu_seconds - before.cpu_seconds,
                                                   seconds))
        threads = {name: percent_of_core(cpu - start_threads.get(name, 0.0), seconds)
                   for name, cpu in end_threads.items()}
        return Idle(roles, threads)

    @staticmethod
    def median(runs):
        """Each figure's median over the runs; a role or thread missing from a run counts 0."""
        roles = {role for run in runs for role in run.roles}
        threads = {name for run in runs for name in run.threads}
        zero = RoleIdle(0.0, 0.0, 0.0, 0.0, 0.0)
        return Idle(
            {role: RoleIdle(*(statistics.median(values) for values in
                              zip(*(run.roles.get(role, zero) for run in runs))))
             for role in roles},
            {name: statistics.median(run.threads.get(name, 0.0) for run in runs)
             for name in threads})


class Bench:
    def __init__(self, build, log_dir):
        self.log_dir = log_dir
        self.marks_library = os.path.join(build, "bench", "shell", "libstart_marks.so")
        self.runs = 0

    @contextlib.contextmanager
    def started(self, subject, marked=False):
        """A Watch of one start of the subject on a desktop of its own, ended on leaving."""
        environment = {"LD_PRELOAD": self.marks_library} if marked else {}
        self.runs += 1
        log_name = f"{subject.title.replace(' ', '-')}-{self.runs:03d}"
        with VirtualDesktop(REPO, self.log_dir, environment) as desktop:
            watch = Watch(desktop, subject, log_name)
            try:
                yield watch
            finally:
                watch.close()

    def run_once(self, subject, measure, marked=False):
        with self.started(subject, marked) as watch:
            return measure(watch)

    def idle_side_by_side(self, subjects, idle_seconds):
        """{title: Idle} of one start of each, all idling over the same seconds."""
        with contextlib.ExitStack() as stack:
            watches = {s.title: stack.enter_context(self.started(s)) for s in subjects}
            for watch in watches.values():
                watch.steps_to_start_page()
            at_start = {title: watch.sample() for title, watch in watches.items()}
            time.sleep(idle_seconds)
            return {title: Idle.between(at_start[title], watch.sample(), idle_seconds)
                    for title, watch in watches.items()}

    def in_turns(self, subjects, runs, measure, marked=False):
        """{title: [result of each run]}; the first to start changes every round."""
        results = {subject.title: [] for subject in subjects}
        for round_number in range(runs):
            order = subjects if round_number % 2 == 0 else list(reversed(subjects))
            for subject in order:
                results[subject.title].append(self.run_once(subject, measure, marked))
        return results


def marked_steps(watch):
    steps = watch.steps_to_start_page()
    time.sleep(0.5)  # the load's last marks may follow the page on screen
    steps.update(watch.inside_marks())
    return steps


def verdict(ok):
    return "ok" if ok else "MISSED"


def medians(step_runs):
    """{step: median seconds} over the runs in which the step was seen."""
    seen = {}
    for steps in step_runs:
        for step, seconds in steps.items():
            seen.setdefault(step, []).append(seconds)
    return {step: statistics.median(times) for step, times in seen.items()}


def report_first_paint(steps_by_title, subject_titles):
    program, baseline = subject_titles
    print("1. First paint: exec to the whole start page on screen "
          "(median, fastest .. slowest)")
    shown = {title: [steps[START_PAGE_SHOWN] for steps in runs]
             for title, runs in steps_by_title.items()}
    for title, times in shown.items():
        print(f"  {title:<16} {statistics.median(times):6.3f} s   "
              f"({min(times):.3f} .. {max(times):.3f}, {len(times)} starts)")
    ratio = statistics.median(shown[program]) / statistics.median(shown[baseline])
    print(f"  {program} / {baseline}: {ratio:.2f}   target <= {FIRST_PAINT_RATIO_TARGET}: "
          f"{verdict(ratio <= FIRST_PAINT_RATIO_TARGET)}")


def report_steps(heading, steps_by_title):
    """A table of steps in time order, each program's median and the time since its step before."""
    table = {title: medians(runs) for title, runs in steps_by_title.items()}
    titles = list(table)
    every_step = {step for steps in table.values() for step in steps}
    order = sorted(every_step, key=lambda step: min(steps.get(step, float("inf"))
                                                   for steps in table.values()))
    print(f"\n{heading}")
    print(f"  {'step':<52}" + "".join(f"{title:>17}{'(+step)':>9}" for title in titles))
    before = {title: 0.0 for title in titles}
    for step in order:
        cells = ""
        for title in titles:
            seconds = table[title].get(step)
            if seconds is None:
                cells += f"{'-':>17}{'':>9}"
                continue
            cells += f"{seconds:17.3f}{seconds - before[title]:+9.3f}"
            before[title] = seconds
        print(f"  {step[:52]:<52}{cells}")


def report_idle(idle_by_title, idle_seconds, runs, subject_titles):
    program, baseline = subject_titles
    print(f"\n3. Memory (MiB) after start and after {idle_seconds:.0f} s idle, CPU while idle "
          f"(% of one core); median of {runs} side-by-side runs")
    print(f"  {'':<20} {'PSS':>8} {'PSS':>8} {'private':>8} {'private':>8}")
    print(f"  {'':<20} {'start':>8} {'idle':>8} {'start':>8} {'idle':>8}")
    private_totals = {}
    for title, idle in idle_by_title.items():
        print(f"  {title}")
        pss_total = private_total = 0.0
        for role in sorted(idle.roles, key=lambda r: (r != "program", r)):
            figures = idle.roles[role]
            line = (f"    {role:<18} {figures.pss_start:8.1f} {figures.pss_idle:8.1f} "
                    f"{figures.private_start:8.1f} {figures.private_idle:8.1f}   "
                    f"CPU {figures.cpu_percent:6.3f} %")
            if title == program and role == "program":
                line += (f"   target < {IDLE_CPU_TARGET} %: "
                         f"{verdict(figures.cpu_percent < IDLE_CPU_TARGET)}")
            print(line)
            pss_total += figures.pss_idle
            private_total += figures.private_idle
        print(f"    {'total after idling':<18} {'':8} {pss_total:8.1f} {'':8} {private_total:8.1f}")
        used = sorted(((percent, name) for name, percent in idle.threads.items() if percent > 0),
                      reverse=True)
        print("    program's threads that ran while idle: " +
              (", ".join(f"{name} {percent:.3f} %" for percent, name in used) or "none"))
        private_totals[title] = private_total
    # Private memory, not PSS: PSS moves with whatever else maps the WebKit libraries meanwhile.
    excess = private_totals[program] - private_totals[baseline]
    print(f"  {program}'s private memory over the baseline's after idling: {excess:+.1f} MiB   "
          f"target <= +{MEMORY_ALLOWANCE_MIB:.0f} MiB: {verdict(excess <= MEMORY_ALLOWANCE_MIB)}")


def percent_of_core(cpu_seconds, wall_seconds):
    return 100 * cpu_seconds / wall_seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder (holds src/veyla)")
    parser.add_argument("--runs", type=int, default=7, help="starts of each for the first paint")
    parser.add_argument("--breakdown-runs", type=int, default=3,
                        help="starts of each with the inside marks (0: none)")
    parser.add_argument("--idle", type=float, default=60.0, help="seconds (0: no idle runs)")
    parser.add_argument("--idle-runs", type=int, default=3, help="side-by-side idle runs")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    subjects = [
        Subject("veyla", [os.path.join(build, "src", "veyla")]),
        Subject("minimal webview", [os.path.join(build, "bench", "shell", "minimal_webview"),
                                    os.path.join(build, "config", "index.html")]),
    ]
    titles = [subject.title for subject in subjects]
    log_dir = tempfile.mkdtemp(prefix="veyla-bench-logs-")
    print(f"Logs of the runs: {log_dir}")
    print(f"Load average at the start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs\n")
    bench = Bench(build, log_dir)

    outside = bench.in_turns(subjects, args.runs, Watch.steps_to_start_page)
    report_first_paint(outside, titles)
    report_steps("2a. Where the time goes, seen from outside (s from exec, median)", outside)
    if args.breakdown_runs:
        inside = bench.in_turns(subjects, args.breakdown_runs, marked_steps, marked=True)
        report_steps("2b. Inside the processes, start_marks preloaded "
                     f"({args.breakdown_runs} starts each; s from exec, median)", inside)
    if args.idle and args.idle_runs:
        runs = [bench.idle_side_by_side(subjects, args.idle) for _ in range(args.idle_runs)]
        report_idle({title: Idle.median([run[title] for run in runs]) for title in titles},
                    args.idle, args.idle_runs, titles)
    print(f"\nLoad average at the end: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
