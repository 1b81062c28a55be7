#!/usr/bin/env bash
# Runs the end-to-end tests against the programs in <build-dir>. The test runner starts its own
# X server (Xvfb), window manager and WebKitWebDriver, so no display is needed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build_dir="$(cd "${1:-build}" && pwd)"
bash "$here/npm-install.sh" "$here/../e2e"
cd "$here/../e2e"
exec node run.mjs "$build_dir"
