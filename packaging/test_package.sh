#!/bin/sh
# A package as a user gets it: unpacked into a scratch folder, it holds the files it should, its
# program answers --version and converts an example map to the same bytes as the map220 of the
# build that made it. The .zip's map220.exe runs under Wine, where maps are also dropped on its
# batch file; "lintian" runs lintian on the .deb.
#
# usage: test_package.sh <deb|tar.gz|zip|lintian> <package folder> <version> <map220> <source>
# Exits 0 when the package holds, 1 when it does not, 77 when the machine lacks Wine or lintian.
set -u

if [ $# -ne 5 ]; then
  echo "usage: $0 <deb|tar.gz|zip|lintian> <package folder> <version> <map220> <source>" >&2
  exit 2
fi
kind=$1
folder=$2
version=$3
native=$4
source=$5
example=$source/examples/room_standard.map

work=$(mktemp -d "${TMPDIR:-/tmp}/map220-package-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

# The one package of this kind and version in the folder.
package_file() {
  # shellcheck disable=SC2086 # the pattern is to be expanded
  set -- "$folder"/$1
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAILED: not one package $(basename "$1") in $folder (run cpack first):" "$@"
    exit 1
  fi
  package=$1
}

# has_file <path>: the unpacked package holds this file.
has_file() {
  [ -f "$work/unpacked/$1" ] || fail "the package has no $1"
}

# same_text <unpacked path> <source path>: the file is the source's, byte for byte.
same_text() {
  cmp -s "$work/unpacked/$1" "$source/$2" || fail "$1 is not $2 as committed"
}

# has_page <unpacked path>: the package holds the page that the package build made, when it made
# one (where Emscripten is installed).
has_page() {
  if [ -f "$folder/web/map220.html" ]; then
    cmp -s "$work/unpacked/$1" "$folder/web/map220.html" || fail "the package has no $1"
  fi
}

# run_program <program> [<runner>]: --version prints the version, and the program converts the
# example to the bytes the native build writes, with the completion message and status 0.
run_program() {
  program=$1
  runner=${2:-}
  $runner "$program" --version >"$work/version" 2>"$work/stderr"
  status=$?
  tr -d '\r' <"$work/version" >"$work/version_text"
  printf 'map220 %s\n' "$version" >"$work/expected"
  [ "$status" -eq 0 ] || fail "$program --version exits with $status: $(cat "$work/stderr")"
  cmp -s "$work/expected" "$work/version_text" ||
    fail "$program --version prints '$(cat "$work/version")', not 'map220 $version'"

  cp "$example" "$work/in.map"
  (cd "$work" && $runner "$program" in.map out.map) >"$work/stdout" 2>"$work/stderr"
  status=$?
  [ "$status" -eq 0 ] || fail "$program in.map out.map exits with $status: $(cat "$work/stderr")"
  grep -q '^Conversion complete! Output saved to out.map' "$work/stdout" ||
    fail "$program does not report the conversion: $(cat "$work/stdout")"
  (cd "$work" && "$native" in.map native.map) >/dev/null || fail "$native in.map native.map"
  cmp -s "$work/native.map" "$work/out.map" ||
    fail "the packaged program's map differs from what $native writes"
}

# The batch file of the .zip that maps are dropped on.
drop_batch="Convert dropped maps.bat"

# dropped_map <name> <layout>: the batch file named <name>'s new map, <name> with .<layout>.map
# for .map, in its window, and wrote there what map220 --keep-alignment --to <layout> writes.
dropped_map() {
  new_name="${1%.map}.$2.map"
  grep -q -F "\\$new_name\"" "$work/drop_text" ||
    fail "the batch file does not name $new_name as the new map: $(cat "$work/drop_text")"
  (cd "$drop" && "$native" --keep-alignment --to "$2" "$1" "$work/expected.map") >/dev/null ||
    fail "$native --keep-alignment --to $2 $1"
  cmp -s "$work/expected.map" "$drop/$new_name" ||
    fail "$new_name is not what map220 --keep-alignment --to $2 writes"
}

# drop_maps <folder of map220.exe>: maps with blanks, "%", "^" and "!" in their names, in both
# layouts, are dropped on the batch file under Wine, with a key for its pause on standard input.
# Each gets a new map beside it named for its new layout; the standard one finds that name taken
# and gets "-2" instead, and the file that held the name is left as it was. A standard map whose
# message has brackets and parentheses stays standard. The new maps are what map220
# --keep-alignment --to writes.
drop_maps() {
  drop=$work/drop
  mkdir "$drop"
  cp "$example" "$drop/my room.map"
  cp "$source/examples/room_valve.map" "$drop/my valve room.map"
  cp "$example" "$drop/my 50%off.map"
  cp "$example" "$drop/up^and!down.map"
  # A standard map with a key whose text holds "(" and "[", which a line of Valve 220 face holds.
  sed 's/^"classname" "worldspawn"$/&\n"message" "Press [use] (E) to open"/' "$example" \
    >"$drop/message.map"
  grep -q -F '"message" "Press [use] (E)' "$drop/message.map" || fail "no message in message.map"
  printf 'not to be written over\n' >"$drop/my room.valve220.map"
  cp "$drop/my room.valve220.map" "$work/taken.map"
  batch=$(winepath -w "$1/$drop_batch")
  # "call" keeps cmd /c from taking the quotes of a batch path with blanks for its own. It also
  # expands a "%" once more before the batch file reads its arguments (on Windows too), so "%%"
  # gives the batch file the "%" that Explorer passes.
  (cd "$drop" && printf '\r\n' | wine cmd /c call "$batch" "my room.map" "my valve room.map" \
    "my 50%%off.map" "message.map") >"$work/drop_stdout" 2>"$work/drop_stderr"
  status=$?
  # "call" would turn the caret into two (on Windows) or none (Wine): "^" and "!" go through a
  # batch file that starts the drop's batch file as Explorer's cmd /c does, without call.
  printf '@"%s" "up^and!down.map"\r\n' "$batch" >"$work/drop.cmd"
  (cd "$drop" && printf '\r\n' | wine cmd /c "$(winepath -w "$work/drop.cmd")") \
    >>"$work/drop_stdout" 2>>"$work/drop_stderr"
  status_marks=$?
  tr -d '\r' <"$work/drop_stdout" >"$work/drop_text"
  dropped_map "my valve room.map" standard
  dropped_map "my 50%off.map" valve220
  dropped_map "message.map" valve220
  dropped_map "up^and!down.map" valve220
  grep -q -F '\my room.valve220-2.map"' "$work/drop_text" ||
    fail "the batch file does not name my room.valve220-2.map as the new map: $(cat "$work/drop_text")"
  (cd "$drop" && "$native" --keep-alignment --to valve220 "my room.map" "$work/valve.map") \
    >/dev/null || fail "$native --keep-alignment --to valve220 my room.map"
  cmp -s "$work/valve.map" "$drop/my room.valve220-2.map" ||
    fail "my room.valve220-2.map is not what map220 --keep-alignment --to valve220 writes"
  grep -q -i 'press any key' "$work/drop_text" ||
    fail "the batch file does not wait for a key: $(cat "$work/drop_text")"
  cmp -s "$example" "$drop/my room.map" || fail "the batch file changed the dropped map"
  cmp -s "$work/taken.map" "$drop/my room.valve220.map" ||
    fail "the batch file wrote over my room.valve220.map"
  [ "$status" -eq 0 ] && [ "$status_marks" -eq 0 ] ||
    fail "the batch file exits with $status and $status_marks: $(cat "$work/drop_text" "$work/drop_stderr")"
}

mkdir "$work/unpacked"
case $kind in
  deb)
    package_file "map220_${version}_*.deb"
    dpkg-deb -x "$package" "$work/unpacked" || fail "dpkg-deb -x $package"
    has_file usr/bin/map220
    has_file usr/share/man/man1/map220.1.gz
    has_page usr/share/map220/map220.html
    for file in README.md.gz changelog.gz copyright; do
      has_file "usr/share/doc/map220/$file"
    done
    gzip -dc "$work/unpacked/usr/share/man/man1/map220.1.gz" >"$work/unpacked/map220.1"
    same_text map220.1 doc/map220.1
    gzip -dc "$work/unpacked/usr/share/doc/map220/README.md.gz" >"$work/unpacked/README.md"
    same_text README.md README.md
    # dpkg-shlibdeps found the C runtime the program links to; the C++ runtime is linked in.
    depends=$(dpkg-deb -f "$package" Depends)
    case ", $depends" in
      *", libc6 "*) ;;
      *) fail "the package does not depend on libc6: Depends: $depends" ;;
    esac
    case "$depends" in
      *libstdc++*) fail "the package depends on the C++ runtime it links in: Depends: $depends" ;;
    esac
    run_program "$work/unpacked/usr/bin/map220"
    ;;

  tar.gz)
    package_file "map220-$version-linux-*.tar.gz"
    tar -xzf "$package" -C "$work/unpacked" || fail "tar -xzf $package"
    top=$(basename "$package" .tar.gz)
    has_file "$top/bin/map220"
    same_text "$top/share/man/man1/map220.1" doc/map220.1
    same_text "$top/share/doc/map220/README.md" README.md
    same_text "$top/share/doc/map220/LICENSE" LICENSE
    has_page "$top/share/map220/map220.html"
    run_program "$work/unpacked/$top/bin/map220"
    ;;

  zip)
    if ! command -v wine >/dev/null; then
      echo "skipped: wine is missing, no run of map220.exe"
      exit 77
    fi
    package_file "map220-$version-windows-*.zip"
    unzip -q "$package" -d "$work/unpacked" || fail "unzip $package"
    top=$(basename "$package" .zip)
    has_file "$top/map220.exe"
    has_page "$top/map220.html"
    # The texts open in Notepad and cmd: the committed bytes with CR LF line ends.
    for text in README.txt:packaging/windows/README.txt LICENSE.txt:LICENSE \
      "$drop_batch:packaging/windows/$drop_batch"; do
      packaged=${text%%:*}
      committed=${text#*:}
      has_file "$top/$packaged"
      awk '{ printf "%s\r\n", $0 }' "$source/$committed" >"$work/crlf"
      cmp -s "$work/crlf" "$work/unpacked/$top/$packaged" ||
        fail "$top/$packaged is not $committed with CR LF line ends"
    done
    readme_size=$(wc -c <"$work/unpacked/$top/README.txt")
    [ "$readme_size" -le 12288 ] || fail "$top/README.txt has $readme_size bytes, more than 12 KB"
    # The first start of Wine makes the prefix, which takes a while.
    if [ -n "${WINEPREFIX:-}" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || fail "wineboot -i"
    fi
    run_program "$work/unpacked/$top/map220.exe" wine
    drop_maps "$work/unpacked/$top"
    ;;

  lintian)
    if ! command -v lintian >/dev/null; then
      echo "skipped: lintian is missing"
      exit 77
    fi
    package_file "map220_${version}_*.deb"
    # Every tag is shown; only errors fail the package.
    lintian --display-info --pedantic --fail-on error "$package" >"$work/lintian" 2>&1
    status=$?
    grep -v 'running with root privileges' "$work/lintian"
    [ "$status" -eq 0 ] || fail "lintian reports errors (status $status)"
    ;;

  *)
    echo "unknown kind: $kind" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "$(basename "$package") holds"
