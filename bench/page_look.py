#!/usr/bin/env python3
"""Page look benchmark: the time the program spends reading its windows' pixels to see whether a
page's first frame has reached the window, per look (one draw) and per page load, in the real
program under its own Xvfb with openbox and its own session bus.

    page_look.py <build-dir> [--screen WxH] [--rounds N] [--ends N] [--display-from N] [--program NAME=PATH ...]

Each round starts every program once (in turn, the order alternating between rounds), with the
same fresh data folder for all, and goes through three stretches: start-up (until 3 s after the
window "main" is shown), opening the board with the global shortcut (until 3 s after its content is
on screen), and then N ends of every web process of the program (SIGKILL, 8 s apart, each stretch
until 8 s later; a web process ended within about a second of its start takes the whole program
with it, so the ends are far apart). The program records each look through OMBRELUTE_STARTUP_TRACE
("page-look" lines: a look in a draw; or a copy of the rows in a draw, the start of their read
after it, and that read on a worker thread). Printed per program: each step's median and longest
time; per stretch and window: the number of looks, the main thread's time for them in all per page
load (a window's steps in one stretch) and its longest step; and the time from start to the panel
shown.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from startup import BOARD_SHORTCUT, stop_helpers, stop_program, wait_for

SETTLE_S = 3.0
END_SETTLE_S = 8.0


def read_looks(path):
    """The trace's looks as (window, start ns, taken ns, saw the page) and its milestones."""
    looks, milestones = [], {}
    try:
        with open(path) as trace:
            for line in trace:
                parts = line.split()
                if len(parts) in (5, 6) and parts[0] == "page-look":
                    step = parts[5] if len(parts) == 6 else "look"
                    looks.append((parts[1], int(parts[2]), int(parts[3]), parts[4] == "1", step))
                elif len(parts) == 3:
                    milestones.setdefault((parts[0], parts[1]), int(parts[2]))
    except OSError:
        pass
    return looks, milestones


def web_processes(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                head, rest = stat.read().rsplit(")", 1)
            if int(rest.split()[1]) == pid and head.endswith("WebKitWebProces"):
                found.append(int(entry))
        except (OSError, ValueError):
            continue
    return found


def free_display(first):
    for number in range(first, first + 100):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    sys.exit("no free X display number")


def start_display(width, height, env, first_display):
    number = free_display(first_display)
    helpers = [subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 10):
        sys.exit("the X server did not start")
    env["DISPLAY"] = f":{number}"
    helpers.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    helpers.append(bus)
    time.sleep(0.3)
    return helpers


def one_run(program, press_keys, env, trace_path, ends):
    """The looks of one start, each with the stretch it fell in, and start -> panel shown in ms."""
    if os.path.exists(trace_path):
        os.remove(trace_path)
    stretches = []  # (name, from ns)
    started = time.monotonic_ns()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    shown_ms = None
    try:
        stretches.append(("start-up", started))
        if wait_for(lambda: ("window-shown", "main") in read_looks(trace_path)[1], 30):
            shown_ms = (read_looks(trace_path)[1][("window-shown", "main")] - started) / 1e6
        time.sleep(SETTLE_S)
        stretches.append(("board", time.monotonic_ns()))
        subprocess.run([press_keys, BOARD_SHORTCUT], env=env, check=False)
        wait_for(lambda: ("content-shown", "integrated-board") in read_looks(trace_path)[1], 15)
        time.sleep(SETTLE_S)
        for index in range(ends):
            stretches.append((f"end {index + 1}", time.monotonic_ns()))
            for pid in web_processes(process.pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            time.sleep(END_SETTLE_S)
        alive = process.poll() is None
    finally:
        stop_program(process)
    looks = []
    for window, at, taken, saw, step in read_looks(trace_path)[0]:
        stretch = [name for name, since in stretches if since <= at][-1]
        looks.append((stretch, window, taken / 1e6, step))
    return looks, shown_ms, alive


def load_average():
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


step_names = {"look": "look (in a draw)", "copy": "copy of the rows (in a draw)",
              "read": "start of the rows' read (after a draw)", "worker": "read of the rows on a worker thread"}
MAIN_THREAD = {"look", "copy", "read"}


def summarise(name, runs):
    print(f"{name}:")
    shown = [ms for _, ms, _ in runs if ms is not None]
    if shown:
        print(f"  start -> panel shown: median {statistics.median(shown):.0f} ms "
              f"(min {min(shown):.0f}, max {max(shown):.0f}, {len(shown)} runs)")
    died = sum(1 for _, _, alive in runs if not alive)
    if died:
        print(f"  the program ended by itself in {died} runs")
    order = []
    for looks, _, _ in runs:
        for stretch, *_ in looks:
            if stretch not in order:
                order.append(stretch)
    everything = [look for looks, _, _ in runs for look in looks]
    for step in sorted({step for *_, step in everything}):
        times = [ms for _, _, ms, each in everything if each == step]
        print(f"  every {step_names.get(step, step)}: {len(times)}, median {statistics.median(times):.2f} ms, "
              f"longest {max(times):.2f} ms")
    for stretch in order:
        loads = {}  # (run, window) -> [ms]
        for index, (looks, _, _) in enumerate(runs):
            for where, window, ms, step in looks:
                if where == stretch and step in MAIN_THREAD:
                    loads.setdefault((index, window), []).append((ms, step))
        for window in sorted({window for _, window in loads}):
            per_load = [each for (_, w), each in loads.items() if w == window]
            counts = [sum(1 for _, step in each if step in ("look", "read")) for each in per_load]
            sums = [sum(ms for ms, _ in each) for each in per_load]
            longest = max(ms for each in per_load for ms, _ in each)
            print(f"  {stretch}, {window}: {min(counts)}-{max(counts)} looks a page load, "
                  f"in all {min(sums):.2f}-{max(sums):.2f} ms (median {statistics.median(sums):.2f}), "
                  f"longest step {longest:.2f} ms ({len(per_load)} runs; main thread)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--screen", default="1280x800")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--ends", type=int, default=2)
    parser.add_argument("--display-from", type=int, default=90, help="the first X display number to try")
    parser.add_argument("--program", action="append", default=[],
                        help="NAME=PATH of a program to measure (repeatable); the build's own by default")
    args = parser.parse_args()
    width, height = (int(part) for part in args.screen.split("x"))
    programs = [tuple(each.split("=", 1)) for each in args.program] or [
        ("program", os.path.join(args.build_dir, "src/app/ombrelute"))]
    press_keys = os.path.join(args.build_dir, "e2e/programs/ombrelute_press_keys")
    for _, needed in programs + [("press keys", press_keys)]:
        if not os.access(needed, os.X_OK):
            sys.exit(f"{needed} is missing: build first")

    root = tempfile.mkdtemp(prefix="ombrelute-page-look-")
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        folder = os.path.join(root, name.lower())
        os.makedirs(folder, mode=0o700)
        env[name] = folder
    env["NO_AT_BRIDGE"] = "1"
    trace_path = os.path.join(root, "trace")
    env["OMBRELUTE_STARTUP_TRACE"] = trace_path
    helpers = start_display(width, height, env, args.display_from)
    runs = {name: [] for name, _ in programs}
    print(f"Screen {width}x{height}, {args.rounds} rounds, {args.ends} web-process ends a run. "
          f"Load average before: {load_average()}", flush=True)
    try:
        for name, path in programs:  # warm-ups: create the data folders
            one_run(path, press_keys, env, trace_path, 0)
        for index in range(args.rounds):
            order = programs if index % 2 == 0 else list(reversed(programs))
            for name, path in order:
                runs[name].append(one_run(path, press_keys, env, trace_path, args.ends))
            print(f"  round {index + 1} done, load {load_average()}", flush=True)
    finally:
        stop_helpers(helpers)
        shutil.rmtree(root, ignore_errors=True)
    print(f"Load average after: {load_average()}")
    for name, _ in programs:
        summarise(name, runs[name])


if __name__ == "__main__":
    main()
