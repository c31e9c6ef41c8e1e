#!/usr/bin/python3
"""A page's native calls through veyla's bridge, held against the floor: a bare WebKit message
handler with a reply.

Run by hand after a build (it is not a test):

    bench/shell/page_call_bench.py BUILD             # BUILD: the build folder
    bench/shell/page_call_bench.py BUILD --rounds 3

Both programs run on one X screen and session bus of their own and show page_calls.html, which
measures in the page: 10,000 sequential round trips of power_status (p50, p99), 1,000 calls in
flight at once (time; none may be lost, answered twice or answered with another call's answer),
an argument and an answer of 1 KiB to 16 MiB (time, and the peak memory of the program and its
web process), and 1,000 sequential kestrow_api relays of GET /api/status to the stand-in engine
(tests/support/fake_engine_main.cpp). curl makes the same HTTP/1.0 request to the same engine in
the same run, before and after veyla's relays, and so does veyla's engine client alone
(engine_call_bench). The floor and veyla run in turns, --rounds times;
each figure is the median of the rounds (a count of calls lost or answered wrongly: the worst).

page_call_bench is veyla's real shell (bridge, access table, dispatcher); page_call_floor is the
floor. Their commands and the page's messages are described in their headers.
"""

import argparse
import json
import math
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.dont_write_bytecode = True  # no caches in the source tree
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from virtual_desktop import VirtualDesktop  # noqa: E402

P50_RATIO_TARGET = 1.5  # veyla's p50 over the floor's
RELAY_CURL_FACTOR = 1.5  # the relay's p50 within this many curl p50s plus the floor's p50
LINEAR_EXPONENT_LIMIT = 1.2  # growth with size from 1 MiB up: 1.0 is linear, 2.0 quadratic
FLOOR_EXPONENT_MARGIN = 0.1  # or this little above the floor's, whose transport bounds the bridge
FIT_FROM_BYTES = 1 << 20  # below this a call's fixed cost, and the peak set before, hide growth
RELAY_PATH = "/api/status"
CURL_REQUESTS = 1000
REPORT_TIMEOUT = 900.0  # seconds; a loaded machine runs 10,000 calls slowly
MIB = 1 << 20
WORST_OF_ROUNDS = {"lost", "wrong", "answered_twice"}


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_listener(port, process):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"the stand-in engine ended with {process.returncode}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"the stand-in engine does not listen on {port}")


def run_for_report(desktop, argv, log_name):
    process = desktop.spawn(argv, log_name, stdout=subprocess.PIPE)
    try:
        out, _ = process.communicate(timeout=REPORT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"{log_name} gave no report in {REPORT_TIMEOUT:.0f} s; its log: "
                           f"{desktop.log_path(log_name)}") from None
    lines = [line for line in out.decode().splitlines() if line.startswith("{")]
    if not lines:
        raise RuntimeError(f"{log_name} ended with {process.returncode} and no report; its log: "
                           f"{desktop.log_path(log_name)}")
    report = json.loads(lines[-1])
    if "error" in report:
        raise RuntimeError(f"the page of {log_name} failed: {report['error']}")
    return report


def engine_client_alone(build, port):
    result = subprocess.run([os.path.join(build, "bench", "shell", "engine_call_bench"), str(port)],
                            check=True, capture_output=True, text=True)
    return json.loads(result.stdout)


def curl_milliseconds(port, folder):
    """curl's own time of each of CURL_REQUESTS requests, made like the relay's: HTTP/1.0, one
    connection each, the engine's headers, no body."""
    config = os.path.join(folder, "curl-requests")
    with open(config, "w") as out:
        for _ in range(CURL_REQUESTS):
            out.write(f'url = "http://127.0.0.1:{port}{RELAY_PATH}"\noutput = "/dev/null"\n')
    result = subprocess.run(
        ["curl", "--http1.0", "--silent", "--show-error", "--config", config,
         "--header", "Connection: close", "--header", "X-Kestrow: 1",
         "--header", "Content-Type: application/json", "--header", "Content-Length: 0",
         "--write-out", "%{time_total}\\n"],
        check=True, capture_output=True, text=True)
    return [1000 * float(seconds) for seconds in result.stdout.split()]


def engine_requests(folder):
    """How many requests the stand-in engine has recorded (each: its length, a line feed, it)."""
    count = 0
    try:
        with open(os.path.join(folder, "requests"), "rb") as records:
            data = records.read()
    except FileNotFoundError:
        return 0
    at = 0
    while at < len(data):
        line_end = data.index(b"\n", at)
        at = line_end + 1 + int(data[at:line_end])
        count += 1
    return count


def worst_or_median(key, values):
    if all(isinstance(value, dict) for value in values):
        return {name: worst_or_median(name, [value[name] for value in values])
                for name in values[0]}
    if all(isinstance(value, list) for value in values):
        return [worst_or_median(key, items) for items in zip(*values)]
    numbers = [value for value in values if isinstance(value, (int, float))
               and not isinstance(value, bool)]
    if len(numbers) != len(values):
        return values[0]
    return max(numbers) if key in WORST_OF_ROUNDS else statistics.median(numbers)


def summary_of(times):
    ordered = sorted(times)
    return {"count": len(ordered), "p50_ms": ordered[len(ordered) // 2],
            "p99_ms": ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))],
            "mean_ms": statistics.fmean(ordered), "max_ms": ordered[-1]}


def verdict(ok):
    return "ok" if ok else "MISSED"


def summary_row(title, summary):
    return (f"  {title:<34} {summary['p50_ms']:9.3f} {summary['p99_ms']:9.3f} "
            f"{summary['mean_ms']:9.3f} {summary['max_ms']:9.3f}")


def report_round_trips(veyla, floor):
    print(f"A. Round trip of power_status, {veyla['sequential']['count']:,} sequential calls, "
          "timed natively between\n   arrivals (ms)")
    print(f"  {'':<34} {'p50':>9} {'p99':>9} {'mean':>9} {'max':>9}")
    print(summary_row("veyla's bridge", veyla["sequential"]))
    print(summary_row("floor (bare handler with a reply)", floor["sequential"]))
    ratio = veyla["sequential"]["p50_ms"] / floor["sequential"]["p50_ms"]
    print(f"  veyla / floor at p50: {ratio:.2f}   target <= {P50_RATIO_TARGET}: "
          f"{verdict(ratio <= P50_RATIO_TARGET)}")
    print(f"  the page's own mean: veyla {veyla['sequential']['page_mean_ms']:.3f}, floor "
          f"{floor['sequential']['page_mean_ms']:.3f} (its clock steps by "
          f"{veyla['timer_resolution_ms']:.3f} ms)")


def report_in_flight(veyla, floor):
    print(f"\nB. {veyla['in_flight']['count']:,} calls in flight at once (ms for all of them)")
    for title, report in (("veyla's bridge", veyla), ("floor", floor)):
        calls, echo = report["in_flight"], report["echo_in_flight"]
        twice = echo["answered_twice"]
        print(f"  {title:<16} power_status {calls['ms']:9.1f}, lost {calls['lost']}   "
              f"echo {echo['ms']:9.1f}, lost {echo['lost']}, another call's answer "
              f"{echo['wrong']}, answered twice {'-' if twice is None else twice}")
    calls, echo = veyla["in_flight"], veyla["echo_in_flight"]
    clean = calls["lost"] == 0 and echo["lost"] == 0 and echo["wrong"] == 0 and \
        echo["answered_twice"] == 0
    print(f"  veyla: every call answered once, with its own answer: {verdict(clean)}")


def growth(step, before, role):
    return (step["memory"][role]["peak_kib"] - before[role]["peak_kib"]) / 1024


def size_label(size):
    return f"{size // MIB} MiB" if size >= MIB else f"{size // 1024} KiB"


def exponent(points):
    """The slope of log(value) over log(size), least squares: how a cost grows with the size."""
    points = [(math.log(size), math.log(value)) for size, value in points if value > 0]
    if len(points) < 2:
        return float("nan")
    mean_x = statistics.fmean(x for x, _ in points)
    mean_y = statistics.fmean(y for _, y in points)
    return (sum((x - mean_x) * (y - mean_y) for x, y in points) /
            sum((x - mean_x) ** 2 for x, _ in points))


def growth_exponents(report):
    """{cost: exponent} over the sizes from FIT_FROM_BYTES up."""
    steps = [step for step in report["sizes"] if step["bytes"] >= FIT_FROM_BYTES]
    before = report["memory_before_sizes"]
    costs = {
        "argument time": lambda step: step["argument_ms"],
        "answer time": lambda step: step["answer_ms"],
        "program peak": lambda step: growth(step, before, "program"),
        "web process peak": lambda step: growth(step, before, "web_process"),
    }
    return {cost: exponent([(step["bytes"], value(step)) for step in steps])
            for cost, value in costs.items()}


def report_sizes(veyla, floor):
    print("\nC. An argument (power_status {pad}) and an answer (bench_fill) of each size: mean ms "
          "of at least 5 calls\n   and 300 ms, and how far the peak resident memory rose over its "
          "level before the first size (MiB)")
    print(f"  {'size':>8} {'argument':>19} {'answer':>19} {'program peak':>19} "
          f"{'web process peak':>19}")
    print(f"  {'':>8}" + f" {'veyla':>9} {'floor':>9}" * 4)
    for mine, theirs in zip(veyla["sizes"], floor["sizes"]):
        row = f"  {size_label(mine['bytes']):>8}"
        row += f" {mine['argument_ms']:9.2f} {theirs['argument_ms']:9.2f}"
        row += f" {mine['answer_ms']:9.2f} {theirs['answer_ms']:9.2f}"
        for role in ("program", "web_process"):
            row += (f" {growth(mine, veyla['memory_before_sizes'], role):9.1f}"
                    f" {growth(theirs, floor['memory_before_sizes'], role):9.1f}")
        print(row)
    mine, theirs = growth_exponents(veyla), growth_exponents(floor)
    print(f"  growth with size from {size_label(FIT_FROM_BYTES)} up, as an exponent (1: linear, "
          "2: quadratic), veyla / floor:")
    print("   " + ", ".join(f"{cost} {mine[cost]:.2f} / {theirs[cost]:.2f}" for cost in mine))
    linear = all(math.isnan(mine[cost]) or
                 mine[cost] <= max(LINEAR_EXPONENT_LIMIT, theirs[cost] + FLOOR_EXPONENT_MARGIN)
                 for cost in mine)
    print(f"  target linear (<= {LINEAR_EXPONENT_LIMIT}, or within {FLOOR_EXPONENT_MARGIN} of the "
          f"floor's): {verdict(linear)}")
    one_mib = next(step for step in veyla["sizes"] if step["bytes"] == MIB)
    print(f"  1 MiB: argument {one_mib['argument_ms']:.2f} ms, answer {one_mib['answer_ms']:.2f} "
          f"ms; peak after it: program {one_mib['memory']['program']['peak_kib'] / 1024:.1f} MiB, "
          f"web process {one_mib['memory']['web_process']['peak_kib'] / 1024:.1f} MiB")


def report_relay(veyla, floor, curl, client, requests_per_relay):
    print(f"\nD. Engine relay: kestrow_api GET {RELAY_PATH} through the program to the stand-in "
          "engine and back (ms)")
    print(f"  {'':<34} {'p50':>9} {'p99':>9} {'mean':>9} {'max':>9}")
    print(summary_row(f"veyla's relay ({veyla['relay']['count']:,} calls)", veyla["relay"]))
    print(summary_row(f"curl, same request ({len(curl):,})", summary_of(curl)))
    print(summary_row(f"veyla's engine_call alone ({client['count']:,})", client))
    print(f"  engine requests per relay: {requests_per_relay:.2f} (the relayed one, then "
          "GET /api/status to refresh the cached status)")
    curl_p50 = summary_of(curl)["p50_ms"]
    floor_p50 = floor["sequential"]["p50_ms"]
    target = RELAY_CURL_FACTOR * curl_p50 + floor_p50
    relay_p50 = veyla["relay"]["p50_ms"]
    rest = relay_p50 - veyla["sequential"]["p50_ms"] - requests_per_relay * client["p50_ms"]
    print(f"  at p50 the relay is veyla's bridge {veyla['sequential']['p50_ms']:.3f} + "
          f"{requests_per_relay:.0f} x engine_call {client['p50_ms']:.3f} + {rest:.3f} for the "
          "task's way to a pool thread and the answer's back")
    print(f"  target: p50 <= {RELAY_CURL_FACTOR} x curl + floor = {target:.3f}: "
          f"{verdict(relay_p50 <= target)}   (relay p50 {relay_p50:.3f}; with veyla's own "
          f"power_status p50 as the bridge's part: "
          f"{RELAY_CURL_FACTOR * curl_p50 + veyla['sequential']['p50_ms']:.3f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build folder")
    parser.add_argument("--rounds", type=int, default=3, help="runs of each program, in turns")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    page = os.path.join(REPO, "bench", "shell", "page_calls.html")
    log_dir = tempfile.mkdtemp(prefix="veyla-page-call-logs-")
    engine_dir = tempfile.mkdtemp(prefix="veyla-page-call-engine-")
    port = free_loopback_port()
    print(f"Logs of the run: {log_dir}")
    print(f"Load average at the start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} CPUs\n")
    environment = {"VEYLA_FAKE_ENGINE_DIR": engine_dir}
    floors, veylas, clients, curl, requests_per_relay = [], [], [], [], []
    with VirtualDesktop(REPO, log_dir, environment) as desktop:
        engine = desktop.spawn([os.path.join(build, "tests", "fake_kestrow_engine"),
                                "--port", str(port)], "engine")
        wait_for_listener(port, engine)
        for round_number in range(1, args.rounds + 1):
            floors.append(run_for_report(
                desktop, [os.path.join(build, "bench", "shell", "page_call_floor"), page],
                f"floor-{round_number}"))
            curl += curl_milliseconds(port, engine_dir)
            clients.append(engine_client_alone(build, port))
            requests_before = engine_requests(engine_dir)
            veylas.append(run_for_report(
                desktop, [os.path.join(build, "bench", "shell", "page_call_bench"),
                          os.path.join(build, "bench", "shell", "page_calls.html.br"), str(port)],
                f"veyla-{round_number}"))
            relays = veylas[-1]["relay"]["count"] + 2  # the first, and the one the clock starts on
            requests_per_relay.append((engine_requests(engine_dir) - requests_before) / relays)
            curl += curl_milliseconds(port, engine_dir)
    floor = worst_or_median("", floors)
    veyla = worst_or_median("", veylas)
    print(f"Medians of {args.rounds} rounds (counts of calls lost or answered wrongly: "
          "the worst)\n")
    report_round_trips(veyla, floor)
    report_in_flight(veyla, floor)
    report_sizes(veyla, floor)
    report_relay(veyla, floor, curl, worst_or_median("", clients),
                 statistics.median(requests_per_relay))
    print(f"\nLoad average at the end: {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
