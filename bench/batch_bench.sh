#!/usr/bin/env bash
# The throughput of the folder form (map220 --out-dir DIR MAP...), in one command:
#
#   bench/batch_bench.sh [--runs N]
#
# Builds the bench preset, generates 16 standard maps of 3 MB (seeds 1 to 16) and the map that
# holds all 16 one after the other into build/bench-data/batch/, and 120 copies of a small real
# map (smdm3.map from MAP220_SHARED_MAPS, default ../shared/maps, else the first map of
# tests/fixtures/real/). It checks that every map the batch writes holds the bytes of one run on
# it, then times in alternating rounds, each command after a sync that is not timed:
#
#   - the 16 maps in one batch against one run over the map of all 16 (the target: at most 1.25
#     times as long), without and with --keep-alignment;
#   - the 120 small maps in one batch against a loop of 120 single runs (at most half as long).
#
# Last come the medians of the per-round ratios, with each command's median time, and the peak
# resident memory (/usr/bin/time -v) of the batch of 16 and of 120, beside one run's.
set -euo pipefail

usage="usage: bench/batch_bench.sh [--runs N]"
runs=11
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
data="$root/build/bench-data/batch"
[[ -x /usr/bin/time ]] || { echo "batch_bench.sh: please install time (GNU time)" >&2; exit 1; }

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
map220="$build/map220"
generator="$build/bench/generate_map"

mkdir -p "$data/large" "$data/small"
for i in $(seq -w 1 16); do
  map="$data/large/map$i.map"
  if [[ ! -f "$map" || "$generator" -nt "$map" ]]; then
    "$generator" --seed "$((10#$i))" 3000000 "$map"
  fi
done
cat "$data"/large/map*.map >"$data/all16.map"
shared="${MAP220_SHARED_MAPS:-$root/../shared/maps}"
small="$shared/supermatt-q2maps/smdm3.map"
if [[ ! -f "$small" ]]; then
  small="$(ls "$root"/tests/fixtures/real/*.map | head -n 1)"
fi
for i in $(seq -w 1 120); do
  cp "$small" "$data/small/map$i.map"
done
echo "  16 maps of $(($(stat -c %s "$data/large/map01.map") / 1000)) kB; 120 copies of" \
  "$(basename "$small") ($(($(stat -c %s "$small") / 1000)) kB); $(nproc) processors"

echo "== Output check: each map of a batch against one run on it"
checked=0
failed=0
for options in "" "--keep-alignment"; do
  rm -rf "$data/out" "$data/single"
  mkdir -p "$data/single"
  # shellcheck disable=SC2086 # the options are words
  "$map220" $options --quiet --out-dir "$data/out" "$data"/large/map*.map "$data"/small/map00[1-4].map >/dev/null
  for map in "$data"/large/map*.map "$data"/small/map00[1-4].map; do
    # shellcheck disable=SC2086
    "$map220" $options --quiet "$map" "$data/single/one.map" >/dev/null
    if cmp -s "$data/single/one.map" "$data/out/$(basename "$map")"; then
      checked=$((checked + 1))
    else
      failed=$((failed + 1))
      echo "  DIFFERENT: $map ${options:-(plain)}"
    fi
  done
done
echo "  $checked maps identical, $failed different"

# Milliseconds of one run of a command, after a sync that is not timed.
time_ms() {
  sync
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
loop_of_single_runs() {
  for map in "$data"/small/map*.map; do
    "$map220" "$map" "$data/loop.map"
  done
}
median() {
  sort -g | awk '{ value[NR] = $1 } END { print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

echo "== Time, $runs alternating rounds (load average $(cut -d' ' -f1-3 /proc/loadavg))"
rounds="$data/rounds.tsv"
: >"$rounds"
for round in $(seq 1 "$runs"); do
  rm -rf "$data/out"
  one=$(time_ms "$map220" "$data/all16.map" "$data/one.map")
  batch=$(time_ms "$map220" --out-dir "$data/out" "$data"/large/map*.map)
  keep_one=$(time_ms "$map220" --keep-alignment "$data/all16.map" "$data/one.map")
  keep_batch=$(time_ms "$map220" --keep-alignment --out-dir "$data/out" "$data"/large/map*.map)
  loop=$(time_ms loop_of_single_runs)
  small_batch=$(time_ms "$map220" --out-dir "$data/out" "$data"/small/map*.map)
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$one" "$batch" "$keep_one" "$keep_batch" "$loop" \
    "$small_batch" >>"$rounds"
  printf '  round %2d: 16 maps %6.1f ms, one map of all 16 %6.1f ms; --keep-alignment %6.1f / %6.1f ms; 120 maps %6.1f ms, loop %6.1f ms\n' \
    "$round" "$(echo "$batch / 1000" | bc -l)" "$(echo "$one / 1000" | bc -l)" \
    "$(echo "$keep_batch / 1000" | bc -l)" "$(echo "$keep_one / 1000" | bc -l)" \
    "$(echo "$small_batch / 1000" | bc -l)" "$(echo "$loop / 1000" | bc -l)"
done

echo "== Peak resident memory (/usr/bin/time -v)"
peak_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
rm -rf "$data/out"
memory_one=$(peak_rss "$map220" "$data/all16.map" "$data/one.map")
memory_16=$(peak_rss "$map220" --out-dir "$data/out" "$data"/large/map*.map)
memory_16_keep=$(peak_rss "$map220" --keep-alignment --out-dir "$data/out" "$data"/large/map*.map)
memory_120=$(peak_rss "$map220" --out-dir "$data/out" "$data"/small/map*.map)
memory_small=$(peak_rss "$map220" "$data/small/map001.map" "$data/one.map")
rm -rf "$data/out" "$data/single" "$data/one.map" "$data/loop.map"

echo "== Summary: medians over the rounds"
column_median() {
  cut -f "$1" "$rounds" | median
}
ratio_median() {
  awk -F'\t' -v a="$1" -v b="$2" '{ print $a / $b }' "$rounds" | median
}
printf '  %-52s %8.3f  (target at most 1.25; %.1f ms against %.1f ms)\n' \
  "16 maps of 3 MB, batch / one run over all 16" "$(ratio_median 2 1)" \
  "$(echo "$(column_median 2) / 1000" | bc -l)" "$(echo "$(column_median 1) / 1000" | bc -l)"
printf '  %-52s %8.3f  (%.1f ms against %.1f ms)\n' \
  "the same with --keep-alignment" "$(ratio_median 4 3)" \
  "$(echo "$(column_median 4) / 1000" | bc -l)" "$(echo "$(column_median 3) / 1000" | bc -l)"
printf '  %-52s %8.3f  (target at most 0.5; %.1f ms against %.1f ms)\n' \
  "120 small maps, batch / loop of single runs" "$(ratio_median 6 5)" \
  "$(echo "$(column_median 6) / 1000" | bc -l)" "$(echo "$(column_median 5) / 1000" | bc -l)"
printf '  %-52s %8.1f MiB (--keep-alignment %.1f MiB)\n' "peak memory, batch of 16 maps of 3 MB" \
  "$(echo "$memory_16 / 1024" | bc -l)" "$(echo "$memory_16_keep / 1024" | bc -l)"
printf '  %-52s %8.1f MiB\n' "peak memory, batch of 120 small maps" \
  "$(echo "$memory_120 / 1024" | bc -l)"
printf '  %-52s %8.1f MiB (one small map %.1f MiB)\n' "peak memory, one run over the map of all 16" \
  "$(echo "$memory_one / 1024" | bc -l)" "$(echo "$memory_small / 1024" | bc -l)"
[[ $failed -eq 0 ]]
