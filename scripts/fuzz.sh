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

# WebKit's own pasteboard data in a drag the page started (numbers little-endian, as on x86-64):
# as WebKitGTK wrote it for a page that set HTML, text, a link and a type of its own (a UTF-16
# string among them), a string under an image's type, an origin naming a file, and the empty form;
# then the same drag as a recipe the target writes in WebKit's form (pieces parted by 0x1E).
corpus="$work/corpus-webkit_drag_data"
seeds="$work/seeds/webkit_drag_data"
mkdir -p "$corpus" "$seeds"
printf '\x01\0\0\0\x10\0\0\0\x01http://localhost\x04\0\0\0\0\0\0\0%b%b%b%b\x04\0\0\0\0\0\0\0%b%b%b%b' \
  '\x0D\0\0\0\x01text/uri-list\xFF\xFF\xFF\xFF' '\x0A\0\0\0\x01text/plain\xFF\xFF\xFF\xFF' \
  '\x17\0\0\0\x01application/x-page-note\x0A\0\0\0\0n\0o\0t\0e\0 \0\x14  \0o\0n\0e\0' \
  '\x09\0\0\0\x01text/html\x35\0\0\0\x01<p>Caf\xE9 <a href="https://example.org/a">notes</a></p>' \
  '\x09\0\0\0\x01text/html' '\x0A\0\0\0\x01text/plain' '\x0D\0\0\0\x01text/uri-list' '\x17\0\0\0\x01application/x-page-note' \
  > "$seeds/captured"
printf '\x01\0\0\0\xFF\xFF\xFF\xFF\x01\0\0\0\0\0\0\0\x09\0\0\0\x01image/png\x12\0\0\0\x01file:///etc/passwd\0\0\0\0\0\0\0\0' > "$seeds/image"
printf '\x01\0\0\0\x07\0\0\0\x01file://\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' > "$seeds/origin"
printf '\x01\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' > "$seeds/empty"
printf 'http://localhost\x1Etext/html\x1E<p>Caf\xE9 <a href="https://example.org/a">notes</a></p>\x1Etext/uri-list\x1E\x1E%b' \
  'application/x-page-note\x1E\x1Fn\0o\0t\0e\0\x1Dtext/html\x1Etext/uri-list\x1Eapplication/x-page-note' > "$seeds/recipe"
echo "== webkit_drag_data for ${seconds}s"
"$build_dir/fuzz/webkit_drag_data_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
  -dict="$(dirname "$0")/../fuzz/webkit_drag_data.dict" -artifact_prefix="$work/findings/webkit_drag_data-" -print_final_stats=1 "$corpus" "$seeds"
