#!/usr/bin/env bash
# The throughput benchmark of map220, in one command:
#
#   bench/run_bench.sh [--runs N] [--cpus LIST] [--large]
#
# Builds the bench preset (the release build plus the benchmark's programs), generates the
# benchmark maps into build/bench-data/ (once; they are deterministic), checks that map220 writes
# the same bytes as the plain reference converter on every generated map and on every real map in
# tests/fixtures/real/, then times both directions on the 100 MB maps against a dd copy of the same file,
# without and with --keep-alignment, on each processor count of LIST (comma-separated; "all" is
# every processor the script may use; default all,1,2: dd and map220 both run under taskset on
# the first N of them), and reports the peak resident memory of map220 at 10 MB and 100 MB, both
# ways. The reference converter, which uses one processor, is timed on all processors only.
# --large adds 1 GB maps to the memory check (about 2 GB of disk in build/bench-data/ and a minute
# more). Last comes a summary: each direction's ratio to dd and the --keep-alignment ratio on
# every processor count with the host's steal time meanwhile, and the peak memory.
set -euo pipefail

usage="usage: bench/run_bench.sh [--runs N] [--cpus LIST] [--large]"
runs=7
cpus=all,1,2
large=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --large) large=1; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a cpu_counts <<<"$cpus"
for count in "${cpu_counts[@]}"; do
  [[ $count == all || $count =~ ^[1-9][0-9]*$ ]] || { echo "$usage" >&2; exit 2; }
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build/bench"
data="$root/build/bench-data"

# What a fresh Debian machine may lack: GNU time for the memory figure, Google Benchmark.
missing=()
[[ -x /usr/bin/time ]] || missing+=(time)
[[ -f /usr/include/benchmark/benchmark.h ]] || missing+=(libbenchmark-dev)
command -v python3 >/dev/null || missing+=(python3)
command -v cmp >/dev/null || missing+=(diffutils)
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    apt-get update -qq && apt-get install -y -qq "${missing[@]}"
  else
    echo "run_bench.sh: please install ${missing[*]}" >&2
    exit 1
  fi
fi

cd "$root"
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" >/dev/null
map220="$build/map220"
reference="$build/bench/reference_convert"
generator="$build/bench/generate_map"

mkdir -p "$data"
# generate NAME SIZE [generator options]: kept while newer than the generator.
generate() {
  local path="$data/$1.map"
  if [[ ! -f "$path" || "$generator" -nt "$path" ]]; then
    "$generator" "${@:3}" "$2" "$path"
  fi
}
generate std-10M 10000000
generate valve-10M 10000000 --valve
generate std-10M-crlf 10000000 --crlf --seed 2
generate valve-10M-crlf 10000000 --valve --crlf --seed 2
generate std-100M 100000000
generate valve-100M 100000000 --valve
if [[ $large -eq 1 ]]; then
  generate std-1G 1000000000 --seed 3
  generate valve-1G 1000000000 --valve --seed 3
fi

echo "== Output check: map220 against the reference converter, byte for byte"
checked=0
failed=0
for input in "$data"/std-10M*.map "$data"/valve-10M*.map "$data"/*-100M.map "$root"/tests/fixtures/real/*.map; do
  "$map220" "$input" "$data/check-map220.map" >/dev/null
  "$reference" "$input" "$data/check-reference.map"
  if cmp -s "$data/check-map220.map" "$data/check-reference.map"; then
    checked=$((checked + 1))
  else
    failed=$((failed + 1))
    echo "  DIFFERENT: $input"
    cmp "$data/check-map220.map" "$data/check-reference.map" | sed 's/^/    /' || true
  fi
done
echo "  $checked maps identical, $failed different"
rm -f "$data/check-map220.map" "$data/check-reference.map"

echo "== Time against dd (same file, same run, rounds alternate)"
# The ratio holds when the machine's speed drifts, but a busy machine widens the rounds' range.
summary="$data/summary.tsv"
rm -f "$summary"
for count in "${cpu_counts[@]}"; do
  echo "  $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  programs=(map220="$map220" keep-alignment="$map220 --keep-alignment")
  [[ $count == all ]] && programs+=(reference="$reference")
  for direction in "std:standard -> Valve 220" "valve:Valve 220 -> standard"; do
    python3 "$root/bench/time_against_dd.py" --runs "$runs" --out-dir "$data" \
      --cpus "${count/all/0}" --summary "$summary" --label "${direction#*:}" \
      --pair keep-alignment/map220 "$data/${direction%%:*}-100M.map" "${programs[@]}"
  done
done
rm -f "$data"/out-*.map

echo "== Peak resident memory (/usr/bin/time -v)"
peak_rss() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
sizes=(10M 100M)
[[ $large -eq 1 ]] && sizes+=(1G)
for size in "${sizes[@]}"; do
  for layout in std valve; do
    input="$data/$layout-$size.map"
    tool_kb=$(peak_rss "$map220" "$input" "$data/out-rss.map")
    keep_kb=$(peak_rss "$map220" --keep-alignment "$input" "$data/out-rss.map")
    reference_kb=$(peak_rss "$reference" "$input" "$data/out-rss.map")
    printf '  %-16s map220 %6d KiB   --keep-alignment %6d KiB   reference %6d KiB\n' \
      "$layout-$size.map" "$tool_kb" "$keep_kb" "$reference_kb"
    printf 'memory\t%s\t%s\t%s\t%s\n' "$size" "$layout" "$tool_kb" "$keep_kb" >>"$summary"
  done
done
rm -f "$data/out-rss.map"

echo "== Summary: medians of the per-round ratios, peak memory"
awk -F'\t' '
  $1 == "memory" {
    key = ($3 == "std") ? 1 : 2
    memory[$2, key] = sprintf("%.1f / %.1f MiB", $4 / 1024, $5 / 1024)
    if (!($2 in seen)) { seen[$2] = 1; sizes[++size_count] = $2 }
    next
  }
  {
    key = ($1 ~ /^standard/) ? 1 : 2
    if (!($2 in counted)) { counted[$2] = 1; counts[++count_count] = $2 }
    if ($3 == "map220") { plain[$2, key] = $5; steal[$2, key] = $7 }
    if ($3 == "keep-alignment") { keep[$2, key] = $5; pair[$2, key] = $6 }
  }
  END {
    printf "  %-44s %22s %22s\n", "", "standard -> Valve 220", "Valve 220 -> standard"
    for (i = 1; i <= count_count; ++i) {
      c = counts[i]
      label = c " processor" (c == 1 ? "" : "s")
      printf "  %-44s %22s %22s\n", label ", map220 / dd", plain[c, 1], plain[c, 2]
      printf "  %-44s %22s %22s\n", label ", --keep-alignment / dd", keep[c, 1], keep[c, 2]
      printf "  %-44s %22s %22s\n", label ", --keep-alignment / map220", pair[c, 1], pair[c, 2]
      printf "  %-44s %22s %22s\n", label ", host steal time", steal[c, 1], steal[c, 2]
    }
    for (i = 1; i <= size_count; ++i) {
      s = sizes[i]
      printf "  %-44s %22s %22s\n", "peak memory " s ", map220 / --keep-alignment", \
        memory[s, 1], memory[s, 2]
    }
  }' "$summary"
[[ $failed -eq 0 ]]
