#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the page's first script and to the window
"main" shown, and the summed PSS of all the program's processes once it has settled.

    startup.py <build-dir> [--runs N] [--program PATH]

The program reports its milestones through OMBRELUTE_STARTUP_TRACE. Without a display the
benchmark starts its own X server (Xvfb) with openbox. Each run starts with the same data folder,
after one warm-up run that creates it, as a user's later launches do.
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

GOAL_SHOWN_MS = 600
GOAL_PSS_MIB = 300
# How long after the first page script the window may take to be shown before a run counts it
# as not shown.
SHOWN_WAIT_S = 10


def wait_for(test, timeout_s):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.01)
    return None


def descendants(root_pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, pending = [], [root_pid]
    while pending:
        pid = pending.pop()
        found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def read_trace(path):
    milestones = {}
    try:
        with open(path) as trace:
            for line in trace:
                parts = line.split()
                if len(parts) == 3:
                    milestones.setdefault((parts[0], parts[1]), int(parts[2]))
    except OSError:
        pass
    return milestones


def start_display(env):
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            break
    else:
        sys.exit("no free X display number")
    display = f":{number}"
    print(f"No display found: starting Xvfb on {display} with openbox.")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 10):
        sys.exit("the X server did not start")
    env["DISPLAY"] = display
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    return [wm, xvfb]


def one_run(program, env, trace_path, settle_s):
    if os.path.exists(trace_path):
        os.remove(trace_path)
    started = time.monotonic_ns()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        wait_for(lambda: ("first-script", "main") in read_trace(trace_path), 30)
        wait_for(lambda: ("window-shown", "main") in read_trace(trace_path), SHOWN_WAIT_S)
        time.sleep(settle_s)
        milestones = read_trace(trace_path)
        first_script = milestones.get(("first-script", "main"))
        shown = milestones.get(("window-shown", "main"))
        pss = sum(pss_kib(pid) for pid in descendants(process.pid))
    finally:
        # The web and network processes are the program's children in its own session.
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    to_ms = lambda stamp: (stamp - started) / 1e6 if stamp else None
    return to_ms(first_script), to_ms(shown), pss / 1024


def describe(name, values, unit):
    values = [v for v in values if v is not None]
    if not values:
        return f"{name}: no value"
    return (f"{name}: median {statistics.median(values):.0f} {unit}, min {min(values):.0f}, "
            f"max {max(values):.0f} ({len(values)} runs)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--program")
    parser.add_argument("--settle", type=float, default=2.0, help="seconds between shown and the PSS reading")
    args = parser.parse_args()

    program = args.program or os.path.join(args.build_dir, "src/app/ombrelute")
    if not os.access(program, os.X_OK):
        program = os.path.join(args.build_dir, "e2e/programs/ombrelute_shell_check")
    if not os.access(program, os.X_OK):
        sys.exit(f"no program in {args.build_dir}: build it first")

    root = tempfile.mkdtemp(prefix="ombrelute-bench-")
    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        folder = os.path.join(root, name.lower())
        os.makedirs(folder, mode=0o700)
        env[name] = folder
    env["NO_AT_BRIDGE"] = "1"
    trace_path = os.path.join(root, "trace")
    env["OMBRELUTE_STARTUP_TRACE"] = trace_path

    helpers = [] if env.get("DISPLAY") else start_display(env)
    try:
        print(f"Program: {program}")
        one_run(program, env, trace_path, 0.2)  # warm-up: creates the data folder
        results = [one_run(program, env, trace_path, args.settle) for _ in range(args.runs)]
    finally:
        for helper in helpers:
            helper.terminate()
            helper.wait()
        shutil.rmtree(root, ignore_errors=True)

    first, shown, pss = zip(*results)
    print(describe("process start -> first page script", first, "ms"))
    print(describe("process start -> window \"main\" shown", shown, "ms"))
    print(describe("summed PSS of all processes", pss, "MiB"))
    shown_ok = [v for v in shown if v is not None]
    if len(shown_ok) < len(shown):
        print(f"window \"main\" was not shown within {SHOWN_WAIT_S} s of the first page script "
              f"in {len(shown) - len(shown_ok)} runs")
    if shown_ok:
        verdict = "met" if statistics.median(shown_ok) <= GOAL_SHOWN_MS else "NOT met"
    else:
        verdict = "not measured"
    print(f"goal: shown <= {GOAL_SHOWN_MS} ms median: {verdict}; "
          f"PSS <= {GOAL_PSS_MIB} MiB: {'met' if statistics.median(pss) <= GOAL_PSS_MIB else 'NOT met'}")


if __name__ == "__main__":
    main()
