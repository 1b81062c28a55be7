#!/usr/bin/env bash
# Runs the benchmarks: every Google Benchmark binary of bench/ in <build-dir>, the front end's
# Vitest benchmarks, then the start-up benchmarks of the program and of floor pages against a bare
# web view (which start their own X server with openbox and their own session bus when there are none).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="${1:-build}"
for binary in "$build_dir"/bench/*_bench; do
  [ -x "$binary" ] || continue
  echo "== $(basename "$binary")"
  "$binary"
done
echo "== front-end stores (Vitest bench)"
(cd "$here/../web" && npx vitest bench --run)
echo "== start-up against a bare web view"
python3 "$here/../bench/startup.py" "$build_dir"
echo "== start-up of floor pages (what a page costs before the program's own code) against a bare web view"
bash "$here/../bench/startup_floor.sh" "$build_dir"
echo "== start-up of the program against the framework floor page (program / floor, board figures)"
bash "$here/../bench/startup_vs_floor.sh" "$build_dir"
echo "== the look for a page's first frame (main-thread time per draw and per page load)"
python3 "$here/../bench/page_look.py" "$build_dir" --screen 1280x800
python3 "$here/../bench/page_look.py" "$build_dir" --screen 3840x2160
echo "== cursor round trip"
bash "$here/npm-install.sh" "$here/../e2e"
node "$here/../bench/cursor_round_trip.mjs" "$build_dir"
echo "== dropped file read (page by token against cp)"
node "$here/../bench/file_drop_read.mjs" "$build_dir"
echo "== stored file served through the omasset scheme"
node "$here/../bench/tray_assets_serve.mjs" "$build_dir"
echo "== drop of 20 photos of 5 MiB onto a tray (time until all show, peak memory)"
node "$here/../bench/tray_drop.mjs" "$build_dir"
echo "== thumbnail of a 4000x3000 photo in the web view (worker against page thread; time, frame gaps, memory)"
node "$here/../bench/tray_thumbnail.mjs" "$build_dir"
echo "== panel with 1,000 todos and 200 memos on one day (web view)"
node "$here/../bench/panel_body_day.mjs" "$build_dir"
echo "== integrated board view switches (5,000 todos across 60 days)"
node "$here/../bench/board_view_switch.mjs" "$build_dir"
echo "== which web process the two pages run in after their process ends"
node "$here/../bench/web_process_after_end.mjs" "$build_dir"
