#!/usr/bin/env bash
# Starts the program from <build-dir>. On a machine without a display it starts its own X server
# (Xvfb) and a light window manager (openbox) first, and says so.
set -euo pipefail
build_dir="${1:-build}"
program="$build_dir/src/app/ombrelute"
if [ ! -x "$program" ]; then
  echo "No program in $build_dir: build it first (make native)." >&2
  exit 1
fi

# The window placement works in X11 terms; a Wayland session reaches us through XWayland.
unset WAYLAND_DISPLAY

started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  display=""
  for number in $(seq 90 199); do
    if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then display=":$number"; break; fi
  done
  [ -n "$display" ] || { echo "No free X display number." >&2; exit 1; }
  echo "No display found: starting a virtual X server (Xvfb) on $display with the openbox window manager."
  echo "The program runs there; nothing appears on this screen."
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
  export DISPLAY="$display"
  openbox >/dev/null 2>&1 &
  started+=($!)
fi

echo "Starting $program"
"$program" "${@:2}" &
program_pid=$!
started+=($program_pid)
set +e
wait "$program_pid"
status=$?
set -e
exit "$status"
