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

# Command bodies, up to 4 MiB so that objects with many thousands of keys are in reach. The first
# byte of an input picks the reading options; the seeds start from a perf_log body and from
# objects just below and past the member cap.
corpus="$work/corpus-command_body"
seeds="$work/seeds/command_body"
mkdir -p "$corpus" "$seeds"
printf '\000{"lines":["a","b"],"visible":true}' > "$seeds/perf_log"
printf '\004{"a":1,"b":[{"a":2,"a":3}],"a":null}' > "$seeds/repeats"
for keys in 9999 10001; do
  { printf '\000{"lines":[],"visible":false'; seq -f ',"k%.0f":0' 1 "$keys" | tr -d '\n'; printf '}'; } > "$seeds/keys_$keys"
done
echo "== command_body for ${seconds}s"
"$build_dir/fuzz/command_body_fuzz" -max_total_time="$seconds" -max_len=4194304 -rss_limit_mb=2048 \
  -artifact_prefix="$work/findings/command_body-" -print_final_stats=1 "$corpus" "$seeds"
