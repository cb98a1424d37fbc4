#!/usr/bin/env bash
# Whether two builds of map220 write the same bytes: the map and the notes, with every option
# set a speed-up must leave as it was.
#
#   bench/same_output.sh OLD_MAP220 NEW_MAP220 [MAP ...]
#
# Without maps it takes the benchmark's 10 MB maps (build/bench-data/, made by run_bench.sh), the
# maps and fixtures of tests/, the fuzz corpus, the examples, and the real maps of
# MAP220_SHARED_MAPS (default ../shared/maps) where that folder exists. Each map is converted by
# both builds to standard output with each option set, on all processors and on one (taskset -c
# 0, where the pass goes line by line), and the maps and the notes compared. Prints each
# difference and a count; exits 1 when any differ.
set -uo pipefail

if [[ $# -lt 2 ]]; then
  echo "usage: bench/same_output.sh OLD_MAP220 NEW_MAP220 [MAP ...]" >&2
  exit 2
fi
old="$1"
new="$2"
shift 2
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

maps=("$@")
if [[ ${#maps[@]} -eq 0 ]]; then
  shared="${MAP220_SHARED_MAPS:-$root/../shared/maps}"
  mapfile -t maps < <(
    ls "$root"/build/bench-data/*-10M*.map 2>/dev/null
    find "$root/tests" "$root/fuzz/corpus" "$root/examples" -type f \( -name '*.map' -o -path '*corpus*' \) | sort
    [[ -d $shared ]] && find "$shared" -name '*.map' | sort
  )
fi

option_sets=(
  ""
  "--keep-alignment"
  "--to valve220"
  "--to standard"
  "--keep-alignment --to valve220"
  "--keep-alignment --to standard"
  "--whole-numbers"
  "--keep-alignment --whole-numbers"
)

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
checked=0
differing=0
for map in "${maps[@]}"; do
  for options in "${option_sets[@]}"; do
    for cpus in all 0; do
      pin=()
      [[ $cpus == all ]] || pin=(taskset -c "$cpus")
      # shellcheck disable=SC2086
      "${pin[@]}" "$old" $options "$map" - >"$scratch/old.map" 2>"$scratch/old.notes"
      old_status=$?
      # shellcheck disable=SC2086
      "${pin[@]}" "$new" $options "$map" - >"$scratch/new.map" 2>"$scratch/new.notes"
      new_status=$?
      checked=$((checked + 1))
      if [[ $old_status != "$new_status" ]] || ! cmp -s "$scratch/old.map" "$scratch/new.map" ||
        ! cmp -s "$scratch/old.notes" "$scratch/new.notes"; then
        differing=$((differing + 1))
        echo "differs: $map ${options:-(no option)} on ${cpus/0/one} processors" \
          "(status $old_status / $new_status)"
        cmp "$scratch/old.map" "$scratch/new.map" 2>&1 | sed 's/^/  /'
        diff "$scratch/old.notes" "$scratch/new.notes" | head -5 | sed 's/^/  /'
      fi
    done
  done
done
echo "$checked conversions of ${#maps[@]} maps compared, $differing differ"
[[ $differing -eq 0 ]]
