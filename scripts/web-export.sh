#!/usr/bin/env bash
# Builds the front end's static export into web/out, only when a source file is newer than it.
set -euo pipefail
cd "$(dirname "$0")/../web"
stamp=out/.ombrelute-exported
# The build settings compiled into the pages (the list in build-settings.json, which next.config.ts
# reads too) are part of what the stamp records.
settings="$(node scripts/build-settings-stamp.mjs)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$settings" ] && [ -z "$(find src public ../assets/icons package.json package-lock.json build-settings.json scripts next.config.* tailwind.config.* postcss.config.* tsconfig.json -newer "$stamp" -print -quit 2>/dev/null)" ]; then
  exit 0
fi
NEXT_TELEMETRY_DISABLED=1 npm run build
printf '%s' "$settings" > "$stamp"
