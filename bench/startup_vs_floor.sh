#!/usr/bin/env bash
# The program against its floor page, interleaved in one run: builds the floor page on the front
# end's framework with the interface font preloaded (as every document of the program must) and
# runs bench/startup.py with it as the yardstick. Prints the program / floor ratios of start ->
# panel shown and of summed PSS, the board figures and the machine's load.
#   startup_vs_floor.sh <build-dir> [pairs] [more startup.py options]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
build_dir="$(realpath "${1:?usage: startup_vs_floor.sh <build-dir> [pairs] [startup.py options]}")"
pairs="${2:-12}"
shift $(( $# >= 2 ? 2 : 1 ))
out="$build_dir/bench/startup_floor"
font="$repo/web/public/fonts/PretendardVariable.woff2"
[ -f "$font" ] || { echo "$font is missing: build the front end first (make web)" >&2; exit 1; }

if [ ! -f "$out/next/index.html" ] || [ "$here/startup_floor/next/app/layout.tsx" -nt "$out/next/index.html" ] ||
   [ "$here/startup_floor/next/app/page.tsx" -nt "$out/next/index.html" ]; then
  rm -rf "$out/next-source" "$out/next"
  mkdir -p "$out"
  cp -r "$here/startup_floor/next" "$out/next-source"
  ln -s "$repo/web/node_modules" "$out/next-source/node_modules"
  (cd "$out/next-source" && FLOOR_FONT=1 NEXT_TELEMETRY_DISABLED=1 ./node_modules/.bin/next build >"$out/next-build.log" 2>&1) ||
    { cat "$out/next-build.log" >&2; exit 1; }
  mv "$out/next-source/out" "$out/next"
  mkdir -p "$out/next/fonts"
  cp "$font" "$out/next/fonts/"
fi
echo "Load average (uptime): $(uptime)"
python3 "$here/startup.py" "$build_dir" --pairs "$pairs" --floor "$out/next" "$@"
echo "Load average (uptime): $(uptime)"
