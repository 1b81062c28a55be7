#!/usr/bin/env bash
# Runs each fuzz target of <build-dir> for <seconds> (default 600) from the seed inputs, one
# after another; findings land in <build-dir>/fuzz-findings. Usage: fuzz.sh <build-dir> [seconds]
set -euo pipefail
build_dir="${1:-build-fuzz}"
seconds="${2:-600}"
work="$build_dir/fuzz-work"
mkdir -p "$work/findings"
"$build_dir/fuzz/archive_fuzz_seeds" "$work/seeds"
for target in archive_reader manifest; do
  corpus="$work/corpus-$target"
  mkdir -p "$corpus"
  seeds="$work/seeds/${target%_reader}"
  [ "$target" = archive_reader ] && seeds="$work/seeds/reader"
  echo "== $target for ${seconds}s"
  "$build_dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -artifact_prefix="$work/findings/$target-" -print_final_stats=1 "$corpus" "$seeds"
done
