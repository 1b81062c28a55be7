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

# The drop journal's reader and the page server's path handling, from small hand-made seeds.
seed_dir="$work/seeds-inputs"
mkdir -p "$seed_dir/drop_journal" "$seed_dir/page_path"
printf '%s' '{"format":1,"batches":[],"entries":[]}' > "$seed_dir/drop_journal/empty"
printf '%s' '{"format":1,"batches":[{"batchId":"b1","trayId":"t1","planned":2,"done":1,"startedAt":1000}],"entries":[{"itemId":"i1","trayId":"t1","batchId":"b1","item":{"type":"file","id":"i1","z":[1,2.5,null,true]},"trayMeta":{"dateKey":"2026-01-01","createdAt":5},"createdAt":2000}]}' > "$seed_dir/drop_journal/one"
printf '%s' '{"entries":[{"createdAt":1,"item":null,"batchId":"","trayId":"","itemId":"\u00e9"}],"format":4294967295,"batches":[],"x":{}}' > "$seed_dir/drop_journal/unordered"
printf '\xEF\xBB\xBF%s' '{"format":1,"batches":[["b1","t1",5,2,9,["a.png"],"r0","main:1"]],"entries":[],"x":-1e999,"notices":[{"noticeId":"n1","kind":"failed","count":2},["n2","interrupted",1e999]]}' > "$seed_dir/drop_journal/notices"
i=0
for seed in '/' '/index.html' '/integrated-board/' '/x.js' '/_next/a.js' '/fonts\OFL.txt' '/%2e%2e/%69ndex.txt' '//./404' '/a.b/c' '/.hidden' '/%FF%zz.js'; do
  printf '\0%s' "$seed" > "$seed_dir/page_path/$i"
  i=$((i + 1))
done
for target in drop_journal page_path; do
  corpus="$work/corpus-$target"
  mkdir -p "$corpus"
  echo "== $target for ${seconds}s"
  "$build_dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -artifact_prefix="$work/findings/$target-" -print_final_stats=1 "$corpus" "$seed_dir/$target"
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
