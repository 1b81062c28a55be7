#!/usr/bin/env bash
# Builds the front end's static export into web/out, only when a source file is newer than it.
set -euo pipefail
cd "$(dirname "$0")/../web"
stamp=out/.ombrelute-exported
# The build settings compiled into the pages are part of what the stamp records.
settings="analytics=${OMBRELUTE_ANALYTICS_ENDPOINT:-} website=${OMBRELUTE_ANALYTICS_WEBSITE_ID:-}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$settings" ] && [ -z "$(find src public ../assets/icons package.json package-lock.json next.config.* tailwind.config.* postcss.config.* tsconfig.json -newer "$stamp" -print -quit 2>/dev/null)" ]; then
  exit 0
fi
NEXT_TELEMETRY_DISABLED=1 npm run build
printf '%s' "$settings" > "$stamp"
