#!/bin/sh
# Runs the native map220 and map220.exe (under Wine) on each map and compares what they make,
# byte for byte: the converted map, then that map converted back by the same build, along with
# the exit statuses and the console texts. The Windows console texts must be the native ones
# with every line feed written as CR LF, as the C runtime's text mode writes them.
#
# usage: compare_builds.sh <native map220> <map220.exe> <map or folder of maps>...
# MAP220_RUNNER is the command that runs a Windows program ("wine" when unset); WINEPREFIX and
# WINEDEBUG are taken from the environment. A folder stands for its *.map files, less the
# *.expected.map files beside fixtures.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 <native map220> <map220.exe> <map or folder of maps>..." >&2
  exit 2
fi
native=$1
windows=$2
shift 2
runner=${MAP220_RUNNER:-wine}
# Each build runs in a folder of its own, so relative names are made absolute first.
absolute_path() {
  case $1 in
    /*) echo "$1" ;;
    *) echo "$(pwd)/$1" ;;
  esac
}
native=$(absolute_path "$native")
windows=$(absolute_path "$windows")

work=$(mktemp -d "${TMPDIR:-/tmp}/map220-compare-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

compared=0
differing=0

# run_build <name> <input> <output name>: runs one build in $work/<name>, so that both builds
# are given the same relative output path and print the same completion message.
run_build() {
  (
    cd "$work/$1" || exit 2
    if [ "$1" = native ]; then
      "$native" "$2" "$3" >stdout 2>stderr
      echo $? >status
    else
      # $runner is split into words on purpose, as the command-line tests do. A run that fails
      # without a word is the runner failing to start, under load, not the tool, which always
      # says why it fails: it is run again, at most three times in all.
      for attempt in 1 2 3; do
        $runner "$windows" "$2" "$3" >stdout 2>stderr
        result=$?
        if [ $result -eq 0 ] || [ -s stdout ] || [ -s stderr ]; then
          break
        fi
      done
      echo $result >status
    fi
  )
}

# 1 line of report per difference; returns 1 when the two runs differ in anything.
compare_runs() {
  label=$1
  same=0
  if ! cmp -s "$work/native/status" "$work/windows/status"; then
    echo "DIFFERENT $label: exit status $(cat "$work/native/status") natively," \
      "$(cat "$work/windows/status") on Windows"
    same=1
  fi
  for stream in stdout stderr; do
    # The native text with CR LF line ends, to compare with the Windows bytes as they are.
    sed 's/$/\r/' "$work/native/$stream" >"$work/expected_$stream"
    if ! cmp -s "$work/expected_$stream" "$work/windows/$stream"; then
      echo "DIFFERENT $label: $stream"
      same=1
    fi
  done
  if ! cmp "$work/native/$2" "$work/windows/$2"; then
    echo "DIFFERENT $label: the output map"
    same=1
  fi
  return $same
}

compare_map() {
  map=$1
  rm -rf "$work/native" "$work/windows"
  mkdir "$work/native" "$work/windows"
  absolute=$(absolute_path "$map")
  run_build native "$absolute" once.map
  run_build windows "$absolute" once.map
  compare_runs "$map" once.map || return 1
  # Back to the input's layout, each build from its own output.
  run_build native once.map twice.map
  run_build windows once.map twice.map
  compare_runs "$map, converted back" twice.map || return 1
  once_size=$(wc -c <"$work/native/once.map")
  twice_size=$(wc -c <"$work/native/twice.map")
  echo "same: $map ($once_size bytes, back $twice_size bytes)"
}

for argument in "$@"; do
  if [ -d "$argument" ]; then
    set -- "$argument"/*.map
  else
    set -- "$argument"
  fi
  for map in "$@"; do
    case $map in
      *.expected.map) continue ;;
    esac
    if [ ! -f "$map" ]; then
      continue
    fi
    compared=$((compared + 1))
    compare_map "$map" || differing=$((differing + 1))
  done
done

echo "$compared maps compared in both directions, $differing with differences"
if [ "$compared" -eq 0 ] || [ "$differing" -ne 0 ]; then
  exit 1
fi
