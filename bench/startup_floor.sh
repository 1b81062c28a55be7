#!/usr/bin/env bash
# The start-up benchmark against floor pages: the bare web view, serving a page that does only what
# every page of the program must (preload the interface font, report ready two frames after its
# first layout), takes the program's place: as plain HTML, on the front end's framework without the
# font, and on the framework with it. Shows what a page costs before any of the program's own code.
#   startup_floor.sh <build-dir> [pairs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(dirname "$here")"
build_dir="$(realpath "${1:?usage: startup_floor.sh <build-dir> [pairs]}")"
pairs="${2:-12}"
out="$build_dir/bench/startup_floor"
font="$repo/web/public/fonts/PretendardVariable.woff2"
[ -f "$font" ] || { echo "$font is missing: build the front end first (make web)" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cp -r "$here/startup_floor/html" "$out/html"
cp -r "$here/startup_floor/next" "$out/next-source"
ln -s "$repo/web/node_modules" "$out/next-source/node_modules"
for variant in next-no-font:0 next:1; do
  (cd "$out/next-source" && rm -rf .next out &&
    FLOOR_FONT="${variant#*:}" NEXT_TELEMETRY_DISABLED=1 ./node_modules/.bin/next build >"$out/next-build.log" 2>&1) ||
    { cat "$out/next-build.log" >&2; exit 1; }
  mv "$out/next-source/out" "$out/${variant%%:*}"
done
for pages in html next; do
  mkdir -p "$out/$pages/fonts"
  cp "$font" "$out/$pages/fonts/"
done
for pages in html next-no-font next; do
  echo "== floor page: $pages"
  python3 "$here/startup.py" "$build_dir" --pairs "$pairs" --pages "$out/$pages"
done
