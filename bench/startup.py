#!/usr/bin/env python3
"""Start-up benchmark: the program against a bare web view (bench/startup_baseline.c), run in
interleaved pairs under one X server with openbox and one session bus.

    startup.py <build-dir> [--pairs N] [--settle S] [--program PATH] [--baseline PATH] [--no-board]
               [--pages FOLDER | --floor FOLDER]

For each run: the time from process start to the page's first script and to the window "main"
shown, and the summed PSS of all the process's processes S seconds after shown. For the program
also the summed PSS S seconds after its board window was opened with the global shortcut, pressed
through the X server's test extension, and the time from that press to the board page's first script
to the board window shown (mapped) and to its content on screen (the frame after the first one in
which the board page shows text while its window is visible). Both programs report their milestones in the same form
through OMBRELUTE_STARTUP_TRACE. Printed: medians, and the median of the per-pair ratios, which
cancels most of what other load on the machine does to both runs of a pair.

With --pages the bare web view itself takes the program's place, serving FOLDER and shown when its
page reports ready as the program's does (bench/startup_floor.sh builds such floor pages).
With --floor the yardstick is such a floor page instead of the bare web view's tiny page: the
program against what its framework and font cost by themselves (bench/startup_vs_floor.sh builds
the framework floor page with the font and runs this).

Without a display the benchmark starts its own X server (Xvfb) with openbox; without a session bus
it starts its own dbus-daemon. Every run starts with the data folder its warm-up run created, as a
user's later launches do.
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

# The goals against the bare web view: the panel shown within 1.2 times its time to its first
# script, summed PSS within 1.1 times its. Against the floor page (what the framework and the font
# cost by themselves): shown within 1.15 times the floor page's start -> shown, summed PSS within
# 1.06 times its. The board window adds less than 80 MiB and its content is on screen within 0.5 s
# of the shortcut.
GOAL_SHOWN_RATIO = 1.2
GOAL_PSS_RATIO = 1.1
GOAL_FLOOR_SHOWN_RATIO = 1.15
GOAL_FLOOR_PSS_RATIO = 1.06
GOAL_BOARD_MIB = 80
GOAL_BOARD_CONTENT_MS = 500
BOARD_SHORTCUT = "CommandOrControl+Shift+I"
SHOWN_WAIT_S = 10


def wait_for(test, timeout_s):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.005)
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


def summed_pss_mib(root_pid):
    return sum(pss_kib(pid) for pid in descendants(root_pid)) / 1024


def mapping_kind(path):
    """What a mapping of smaps holds, from its path."""
    if path.startswith("/memfd:") or path.startswith("/dev/shm/") or path.startswith("/SYSV"):
        return "shared memory"
    if path.startswith("/"):
        return "files"
    return "anonymous"


def process_role(pid, root_pid):
    if pid == root_pid:
        return "main process"
    try:
        with open(f"/proc/{pid}/comm") as comm:
            name = comm.read().strip()
    except OSError:
        return "other"
    return {"WebKitWebProces": "web", "WebKitNetworkPr": "network"}.get(name, "other")


def pss_parts_mib(root_pid):
    """Summed PSS by process role, and the main and web processes' PSS by the kind of mapping."""
    parts = {}
    for pid in descendants(root_pid):
        role = process_role(pid, root_pid)
        path, kib_by_kind = "", {}
        try:
            with open(f"/proc/{pid}/smaps") as smaps:
                for line in smaps:
                    head = line.split(maxsplit=5)
                    if head and "-" in head[0] and not head[0].endswith(":"):
                        path = head[5].strip() if len(head) > 5 else ""
                    elif line.startswith("Pss:"):
                        kind = mapping_kind(path)
                        kib_by_kind[kind] = kib_by_kind.get(kind, 0) + int(head[1])
        except OSError:
            continue
        parts[role] = parts.get(role, 0) + sum(kib_by_kind.values()) / 1024
        if role in ("main process", "web"):
            for kind, kib in kib_by_kind.items():
                parts[f"{role}: {kind}"] = parts.get(f"{role}: {kind}", 0) + kib / 1024
    return parts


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


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return number
    sys.exit("no free X display number")


def start_helpers(env):
    """Starts what the environment lacks: an X server with openbox, a session bus."""
    helpers = []
    if not env.get("DISPLAY"):
        number = free_display()
        print(f"Starting Xvfb on :{number} with openbox.")
        helpers.append(subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{number}"), 10):
            sys.exit("the X server did not start")
        env["DISPLAY"] = f":{number}"
        helpers.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.3)
    if not env.get("DBUS_SESSION_BUS_ADDRESS"):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        helpers.append(bus)
    return helpers


class Run:
    """One start of a program: its milestones in milliseconds after the start, its PSS in MiB."""

    def __init__(self):
        self.first_script = None
        self.shown = None
        self.pss = None
        self.pss_parts = {}
        self.board_pss = None
        self.board_first_script = None
        self.board_shown = None
        self.board_content = None


def stop_helpers(helpers):
    """Ends the X server, window manager and bus the bench started, the last started first."""
    for helper in reversed(helpers):
        helper.terminate()
        try:
            helper.wait(timeout=5)
        except subprocess.TimeoutExpired:
            helper.kill()
            helper.wait()


def stop_program(process):
    """Ends the program and its web and network processes, its children in its own session."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def one_run(program, env, trace_path, settle_s, press_keys=None, pages=None):
    if os.path.exists(trace_path):
        os.remove(trace_path)
    run = Run()
    started = time.monotonic_ns()
    if pages:
        env = dict(env, OMBRELUTE_BASELINE_PAGES=pages)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    to_ms = lambda stamp: (stamp - started) / 1e6 if stamp else None
    try:
        wait_for(lambda: ("first-script", "main") in read_trace(trace_path), 30)
        wait_for(lambda: ("window-shown", "main") in read_trace(trace_path), SHOWN_WAIT_S)
        milestones = read_trace(trace_path)
        run.first_script = to_ms(milestones.get(("first-script", "main")))
        run.shown = to_ms(milestones.get(("window-shown", "main")))
        time.sleep(settle_s)
        run.pss = summed_pss_mib(process.pid)
        run.pss_parts = pss_parts_mib(process.pid)
        if press_keys and run.shown:
            pressed = time.monotonic_ns()
            subprocess.run([press_keys, BOARD_SHORTCUT], env=env, check=False)
            if wait_for(lambda: ("window-shown", "integrated-board") in read_trace(trace_path), SHOWN_WAIT_S):
                wait_for(lambda: ("content-shown", "integrated-board") in read_trace(trace_path), SHOWN_WAIT_S)
                time.sleep(settle_s)
                run.board_pss = summed_pss_mib(process.pid)
                milestones = read_trace(trace_path)
                since_press = lambda key: (milestones[key] - pressed) / 1e6 if key in milestones else None
                run.board_first_script = since_press(("first-script", "integrated-board"))
                run.board_shown = since_press(("window-shown", "integrated-board"))
                run.board_content = since_press(("content-shown", "integrated-board"))
    finally:
        stop_program(process)
    return run


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def describe(name, values, unit):
    values = [v for v in values if v is not None]
    if not values:
        return f"  {name}: no value"
    return (f"  {name}: median {statistics.median(values):.0f} {unit} "
            f"(min {min(values):.0f}, max {max(values):.0f}, {len(values)} runs)")


def ratios(pairs, ours_of, base_of):
    return [ours_of(o) / base_of(b) for o, b in pairs if ours_of(o) and base_of(b)]


def load_average():
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir")
    parser.add_argument("--pairs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds between shown and a PSS reading")
    parser.add_argument("--program")
    parser.add_argument("--baseline")
    parser.add_argument("--no-board", action="store_true", help="do not open the board window")
    parser.add_argument("--pages", help="a folder of floor pages that the bare web view serves in the program's place")
    parser.add_argument("--floor", help="a folder of floor pages that the bare web view serves as the yardstick")
    args = parser.parse_args()
    if args.pages and args.floor:
        sys.exit("--pages and --floor exclude each other")

    baseline = args.baseline or os.path.join(args.build_dir, "bench/ombrelute_startup_baseline")
    pages = os.path.abspath(args.pages) if args.pages else None
    floor = os.path.abspath(args.floor) if args.floor else None
    for folder in (pages, floor):
        if folder and not os.path.isfile(os.path.join(folder, "index.html")):
            sys.exit(f"{folder} holds no index.html")
    program = baseline if pages else args.program or os.path.join(args.build_dir, "src/app/ombrelute")
    press_keys = None if args.no_board or pages else os.path.join(args.build_dir, "e2e/programs/ombrelute_press_keys")
    for needed in [program, baseline] + ([press_keys] if press_keys else []):
        if not os.access(needed, os.X_OK):
            sys.exit(f"{needed} is missing: build first")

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

    yardstick = f"the floor page {floor}" if floor else "the bare web view"
    helpers = start_helpers(env)
    pairs = []
    loads = [load_average()]
    try:
        shown_program = f"the bare web view serving {pages}" if pages else program
        print(f"Program: {shown_program}\nYardstick: {yardstick} ({baseline})\nLoad average before: {loads[0]}",
              flush=True)
        one_run(program, env, trace_path, 0.5, pages=pages)  # warm-ups: create the data folders
        one_run(baseline, env, trace_path, 0.5, pages=floor)
        for index in range(args.pairs):
            # Alternating the order keeps whichever runs second from always finding warmer caches.
            if index % 2 == 0:
                ours = one_run(program, env, trace_path, args.settle, press_keys, pages)
                base = one_run(baseline, env, trace_path, args.settle, pages=floor)
            else:
                base = one_run(baseline, env, trace_path, args.settle, pages=floor)
                ours = one_run(program, env, trace_path, args.settle, press_keys, pages)
            pairs.append((ours, base))
            loads.append(load_average())
            shown = lambda run: "-" if run.shown is None else f"{run.shown:.0f}"
            print(f"  pair {index + 1}: shown {shown(ours)} / {shown(base)} ms, "
                  f"PSS {ours.pss or 0:.0f} / {base.pss or 0:.0f} MiB, load {loads[-1]}", flush=True)
    finally:
        stop_helpers(helpers)
        shutil.rmtree(root, ignore_errors=True)

    ours_runs = [o for o, _ in pairs]
    base_runs = [b for _, b in pairs]
    one_minute = [float(load.split()[0]) for load in loads]
    print(f"Load average after: {load_average()} (1-minute load during the run: {min(one_minute):.1f}-{max(one_minute):.1f})")
    print("Program:")
    print(describe("start -> first page script", [r.first_script for r in ours_runs], "ms"))
    print(describe("start -> window \"main\" shown", [r.shown for r in ours_runs], "ms"))
    print(describe(f"summed PSS {args.settle:g} s after shown", [r.pss for r in ours_runs], "MiB"))
    board_added = [r.board_pss - r.pss for r in ours_runs if r.board_pss and r.pss]
    board_content = [r.board_content for r in ours_runs]
    if press_keys:
        print(describe("summed PSS with the board window open", [r.board_pss for r in ours_runs], "MiB"))
        print(describe("added by opening the board window", board_added, "MiB"))
        print(describe("shortcut -> board page's first script", [r.board_first_script for r in ours_runs], "ms"))
        print(describe("shortcut -> board window shown", [r.board_shown for r in ours_runs], "ms"))
        print(describe("shortcut -> board content on screen", board_content, "ms"))
    print("Floor page:" if floor else "Bare web view:")
    print(describe("start -> first page script", [r.first_script for r in base_runs], "ms"))
    print(describe("start -> window shown", [r.shown for r in base_runs], "ms"))
    print(describe(f"summed PSS {args.settle:g} s after shown", [r.pss for r in base_runs], "MiB"))

    print("Where the summed PSS lies (medians, MiB): program / yardstick, difference")
    for part in sorted({part for run in ours_runs + base_runs for part in run.pss_parts}):
        ours_part = median([r.pss_parts.get(part, 0) for r in ours_runs])
        base_part = median([r.pss_parts.get(part, 0) for r in base_runs])
        print(f"  {part}: {ours_part:.1f} / {base_part:.1f}, {ours_part - base_part:+.1f}")

    first_ratio = median(ratios(pairs, lambda o: o.first_script, lambda b: b.first_script))
    shown_ratio = median(ratios(pairs, lambda o: o.shown, lambda b: b.shown))
    goal_ratio = median(ratios(pairs, lambda o: o.shown, lambda b: b.first_script))
    pss_ratio = median(ratios(pairs, lambda o: o.pss, lambda b: b.pss))
    board = median(board_added)
    board_content_ms = median(board_content)
    shown_count = sum(1 for r in ours_runs if r.shown)
    fmt = lambda value: "-" if value is None else f"{value:.2f}"
    verdict = lambda ok: "not measured" if ok is None else ("met" if ok else "NOT met")
    within = lambda value, goal: None if value is None else value <= goal
    if floor:
        print("Median of the pair ratios (program / floor page):")
        print(f"  start -> shown {fmt(shown_ratio)}, summed PSS {fmt(pss_ratio)}, first script {fmt(first_ratio)}")
    else:
        print("Median of the pair ratios (program / bare web view):")
        print(f"  first script {fmt(first_ratio)}, shown {fmt(shown_ratio)}, "
              f"panel shown / bare first script {fmt(goal_ratio)}, summed PSS {fmt(pss_ratio)}")
    if shown_count < len(ours_runs):
        print(f"  window \"main\" not shown within {SHOWN_WAIT_S} s in {len(ours_runs) - shown_count} runs")
    print("Goals:")
    if floor:
        print(f"  start -> shown <= {GOAL_FLOOR_SHOWN_RATIO}x the floor page's: "
              f"{verdict(within(shown_ratio, GOAL_FLOOR_SHOWN_RATIO))}")
        print(f"  summed PSS <= {GOAL_FLOOR_PSS_RATIO}x the floor page's: {verdict(within(pss_ratio, GOAL_FLOOR_PSS_RATIO))}")
    else:
        print(f"  panel shown <= {GOAL_SHOWN_RATIO}x bare first script: {verdict(within(goal_ratio, GOAL_SHOWN_RATIO))}")
        print(f"  summed PSS <= {GOAL_PSS_RATIO}x bare: {verdict(within(pss_ratio, GOAL_PSS_RATIO))}")
    if press_keys:
        print(f"  board window adds < {GOAL_BOARD_MIB} MiB: {verdict(None if board is None else board < GOAL_BOARD_MIB)}")
        print(f"  shortcut -> board content on screen <= {GOAL_BOARD_CONTENT_MS} ms: "
              f"{verdict(within(board_content_ms, GOAL_BOARD_CONTENT_MS))}")


if __name__ == "__main__":
    main()
