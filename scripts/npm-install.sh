#!/usr/bin/env bash
# Runs `npm ci` in the given folder when node_modules is missing or older than the lock file.
set -euo pipefail
dir="$1"
[ -f "$dir/package.json" ] || exit 0
stamp="$dir/node_modules/.ombrelute-installed"
if [ -f "$stamp" ] && [ "$stamp" -nt "$dir/package-lock.json" ] && [ "$stamp" -nt "$dir/package.json" ]; then
  exit 0
fi
echo "npm ci in $dir"
(cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
touch "$stamp"
