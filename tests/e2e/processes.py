"""What /proc tells about a process tree: children, names, memory and CPU time."""

import os
import signal
import time

_CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(task):
    """The fields of /proc/TASK/stat after the command name; TASK is "PID" or "PID/task/TID"."""
    with open(f"/proc/{task}/stat") as stat:
        text = stat.read()
    # The command name may hold blanks and parentheses: the fields start after the last ')'.
    return text[text.rindex(")") + 2:].split()


def _cpu_seconds_of(fields):
    return (int(fields[11]) + int(fields[12])) / _CLOCK_TICKS  # user + system


def name(pid):
    with open(f"/proc/{pid}/comm") as comm:
        return comm.read().strip()


def descendants(pid):
    """Every living process below `pid`, children before grandchildren."""
    children_of = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            parent = int(_stat_fields(entry)[1])
        except (OSError, ValueError, IndexError):
            continue  # ended while we looked
        children_of.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children_of.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


def memory_kib(pid):
    """(proportional set size, private memory) in KiB. The first shares each page among all the
    processes that map it, so it falls while other programs map the same libraries; the second
    counts only the pages that no other process maps."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            field, _, value = line.partition(":")
            if field in ("Pss", "Private_Clean", "Private_Dirty"):
                fields[field] = int(value.split()[0])
    if len(fields) != 3:
        raise OSError(f"/proc/{pid}/smaps_rollup lacks its Pss or Private lines")
    return fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]


def cpu_seconds(pid):
    """User plus system CPU time used so far by the whole process."""
    return _cpu_seconds_of(_stat_fields(pid))


def thread_cpu_seconds(pid):
    """{thread name: CPU seconds so far}, threads of the same name added up."""
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                thread = comm.read().strip()
            seconds = _cpu_seconds_of(_stat_fields(f"{pid}/task/{tid}"))
        except (OSError, IndexError):
            continue  # ended while we looked
        threads[thread] = threads.get(thread, 0.0) + seconds
    return threads


def end_tree(process, grace=10.0):
    """Ends a child started in a session of its own, with everything it started: SIGTERM to its
    process group and to every descendant (some leave the group), SIGKILL after `grace` seconds."""
    if process.poll() is not None:
        return
    tree = [(pid, _start_time(pid)) for pid in [process.pid] + descendants(process.pid)]
    _signal_all(process.pid, tree, signal.SIGTERM)
    deadline = time.monotonic() + grace
    while process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    _signal_all(process.pid, tree, signal.SIGKILL)
    process.wait()


def _start_time(pid):
    try:
        return _stat_fields(pid)[19]
    except (OSError, IndexError):
        return None


def _signal_all(group, tree, sig):
    try:
        os.killpg(group, sig)
    except ProcessLookupError:
        pass
    for pid, started in tree:
        # A number whose start time changed belongs to another process by now.
        if started is not None and _start_time(pid) == started:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
