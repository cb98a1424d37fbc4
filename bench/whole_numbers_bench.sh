#!/usr/bin/env bash
# The cost of --whole-numbers, in one command:
#
#   bench/whole_numbers_bench.sh [--runs N]
#
# Builds the bench preset, generates the 100 MB Valve 220 map of run_bench.sh into
# build/bench-data/ (once; it is deterministic), times map220 on it without options, with
# --keep-alignment, with --whole-numbers and with both against a dd copy of the same file, and
# reports the peak resident memory of each (GNU time). The map goes to standard, where whole
# numbers apply; every brush is held and each face gets its polygon.
set -euo pipefail

runs=5
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: bench/whole_numbers_bench.sh [--runs N]" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
data="$root/build/bench-data"
for tool in /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "whole_numbers_bench.sh: please install $tool" >&2; exit 1; }
done

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "${BENCH_JOBS:-8}" >/dev/null
map220="$build/map220"
mkdir -p "$data"
input="$data/valve-100M.map"
if [[ ! -f "$input" || "$build/bench/generate_map" -nt "$input" ]]; then
  "$build/bench/generate_map" --valve 100000000 "$input"
fi

echo "== Time against dd: Valve 220 -> standard, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$root/bench/time_against_dd.py" --runs "$runs" --out-dir "$data" \
  --label "Valve 220 -> standard" --pair whole-aligned/keep-alignment --pair whole-aligned/plain \
  --pair whole/plain "$input" \
  plain="$map220" keep-alignment="$map220 --keep-alignment" whole="$map220 --whole-numbers" \
  whole-aligned="$map220 --keep-alignment --whole-numbers"
rm -f "$data"/out-*.map

echo "== Peak resident memory at 100 MB (/usr/bin/time -v)"
for options in "" "--keep-alignment" "--whole-numbers" "--keep-alignment --whole-numbers"; do
  # shellcheck disable=SC2086  # the options are words
  kb=$(/usr/bin/time -v "$map220" $options "$input" "$data/out-rss.map" 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): //p')
  printf '  %-34s %6d KiB\n' "${options:-(no option)}" "$kb"
done
rm -f "$data/out-rss.map"
