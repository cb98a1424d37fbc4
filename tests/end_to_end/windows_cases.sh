#!/bin/sh
# What only the Windows build shows, run under Wine: the console texts' bytes, the console's
# own characters, names of one file that only Windows takes as the same (another letter case, a
# short 8.3 name), and the output's replacement by the platform's rename. The command-line tests
# cover everything both builds share.
#
# usage: windows_cases.sh <case> <map220.exe> [<hold_open.exe>], the case one of: prefix,
# console_bytes, console_letters, same_file_names, wildcards, pipe, dash, three_paths, replace,
# held_open (which needs hold_open.exe). MAP220_RUNNER is the command that runs a Windows program ("wine" when
# unset); WINEPREFIX names the Wine prefix, which the case "prefix" makes. Exits 0 when the case
# holds, 1 when it does not, 77 when it cannot run on this machine.
set -u

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 <case> <map220.exe> [<hold_open.exe>]" >&2
  exit 2
fi
case_name=$1
absolute() {
  case $1 in
    /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$(pwd)" "$1" ;;
  esac
}
exe=$(absolute "$2")
hold_open=$(absolute "${3:-}")
runner=${MAP220_RUNNER:-wine}

work=$(mktemp -d "${TMPDIR:-/tmp}/map220-windows-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

# expect_bytes <file> <printf format> [<argument>...]: the file holds exactly these bytes.
expect_bytes() {
  file=$1
  format=$2
  shift 2
  # shellcheck disable=SC2059 # the format is the expected text
  printf "$format" "$@" >expected
  if ! cmp -s expected "$file"; then
    fail "$file is not as expected:"
    od -c "$file" | head -n 8
  fi
}

# expect_start, expect_end <file> <printf format>: the file starts or ends with these bytes.
expect_start() {
  # shellcheck disable=SC2059
  printf "$2" >expected
  head -c "$(wc -c <expected)" "$1" >actual
  cmp -s expected actual || fail "$1 does not start as expected: $(od -c "$1" | head -n 8)"
}
expect_end() {
  # shellcheck disable=SC2059
  printf "$2" >expected
  tail -c "$(wc -c <expected)" "$1" >actual
  cmp -s expected actual || fail "$1 does not end as expected: $(od -c "$1" | tail -n 8)"
}

printf '{\n"classname" "worldspawn"\n}\n' >in.map

case $case_name in
  prefix)
    # The first start of Wine makes the prefix, which takes a while; the cases then reuse it.
    if [ -n "${WINEPREFIX:-}" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i || fail "wineboot -i"
    fi
    $runner "$exe" >stdout 2>stderr
    status=$?
    [ "$status" -eq 1 ] || fail "map220.exe without arguments exits with $status, not 1"
    grep -q '^Usage: .*map220\.exe <input\.map> <output\.map>' stdout ||
      fail "map220.exe does not print its usage line under Wine"
    ;;

  console_bytes)
    # Redirected, the texts are what the C runtime's text mode writes: each line feed as CR LF.
    # Under Wine the usage line names the program by its Windows path, so only its ends count.
    $runner "$exe" >stdout 2>stderr
    expect_start stdout \
      'VOLKE convert Kingpin map to Kingpin valve map file.\r\nOr backwards\r\nUsage: '
    expect_end stdout ' <input.map> <output.map>\r\n  --keep-alignment  keep every texture where it was (exact axes, fitted standard fields)\r\n  --to LAYOUT       write every face in LAYOUT: valve220 or standard\r\n  --whole-numbers   write standard faces in whole numbers, for compilers that read them so\r\n  --quiet           print no notes after the conversion, only errors\r\n  --out-dir DIR     convert one or more maps into the folder DIR, each under its own name:\r\n                    map220 [options] --out-dir DIR MAP...\r\n  --report FILE     list in FILE every face line that each note counts, for TrenchBroom:\r\n                    open the map, Edit > Select by Line Number, paste the note'"'"'s line\r\n  --help            show this text and exit\r\n  --version         show the version and exit\r\n'
    expect_bytes stderr ''
    $runner "$exe" in.map out.map >stdout 2>stderr
    expect_bytes stdout 'Conversion complete! Output saved to out.map\r\n'
    expect_bytes stderr 'map220: no brush faces found; the input may not be a map\r\n'
    expect_bytes out.map '{\n"classname" "worldspawn"\n"mapversion" "220"\n}\n'
    $runner "$exe" missing.map out.map >stdout 2>stderr
    expect_bytes stdout ''
    expect_bytes stderr \
      "Error opening files!\\r\\nmap220: cannot open 'missing.map' for reading: No such file or directory\\r\\n"
    ;;

  console_letters)
    # On a console the completion message must show a path in Greek and CJK letters whatever
    # the console's code page: bytes in the code page would come out as other letters. A
    # pseudo-terminal from script(1) gives the program a Wine console.
    if ! command -v script >/dev/null; then
      echo "script(1) is missing: no console to test"
      exit 77
    fi
    output='ωμέγα_出力.map'
    SHELL=/bin/sh script -qec "$runner '$exe' in.map '$output'" /dev/null </dev/null >console
    status=$?
    [ "$status" -eq 0 ] || fail "the run on a console exits with $status"
    # Wine's console draws with escape sequences, a blank among them; the letters are what is
    # left without them.
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console >console_text
    if ! grep -q "Conversion complete!" console_text || ! grep -q "$output" console_text; then
      fail "the console does not show the path: $(cat console_text)"
    fi
    [ -f "$output" ] || fail "no file named $output"
    ;;

  same_file_names)
    # Windows names one file by any letter case and by its short 8.3 name; Wine does the same
    # on a Linux folder. A hard link made on the Linux side is one file to Wine as well.
    mkdir 'Long Folder Name'
    input='Long Folder Name/Input Map File.map'
    cp in.map "$input"
    ln "$input" 'Long Folder Name/linked.map'
    # Wine quotes an argument with blanks in a way cmd does not read, so the short name is
    # asked for a folder whose name has none.
    mkdir LongFolderName
    cp in.map LongFolderName/input.map
    short=$($runner cmd /c 'for %I in (LongFolderName\input.map) do @echo %~sI' | tr -d '\r')
    case $short in
      *'~'*) printf 'short name: %s\n' "$short" ;;
      *) fail "no short name from cmd: $short" ;;
    esac
    for pair in "$input|long folder name/INPUT MAP FILE.MAP" \
      "$input|LONG FOLDER NAME\\input map file.map" "$input|Long Folder Name/linked.map" \
      "LongFolderName/input.map|$short"; do
      from=${pair%%|*}
      to=${pair#*|}
      $runner "$exe" "$from" "$to" >stdout 2>stderr
      status=$?
      [ "$status" -eq 1 ] || fail "$from as $to: exit status $status, not 1"
      expect_bytes stderr \
        "Error: the input and the output are the same file!\\r\\nmap220: '%s' and '%s' name one file\\r\\n" \
        "$from" "$to"
      expect_bytes stdout ''
      expect_bytes "$from" '{\n"classname" "worldspawn"\n}\n'
    done
    # Another file of a similar name is no match.
    $runner "$exe" "$input" 'Long Folder Name/Input Map File2.map' >stdout 2>stderr ||
      fail "a second file: $(cat stderr)"
    ;;

  wildcards)
    # cmd leaves "*" and "?" to the program, which expands them with --out-dir, in a path's last
    # name: the files a pattern matches, sorted with letter case ignored, each converted into the
    # folder as by itself; a pattern that matches nothing stays as typed, so that its failure
    # names it. Without --out-dir nothing is expanded, the C runtime's expansion included, so that
    # "*.map out?.map" or "*.map" in a folder of two maps is no conversion of one map over another.
    mkdir maps
    for name in b.map A.map c.map; do
      cp in.map "maps/$name"
    done
    printf 'not a map\n' >maps/notes.txt
    mkdir 'maps/folder.map'
    windows_exe="Z:$(printf '%s' "$exe" | tr '/' '\\')"
    $runner cmd /c "$windows_exe" --to valve220 --out-dir out 'maps\*.map' >stdout 2>stderr
    status=$?
    [ "$status" -eq 0 ] || fail "maps\\*.map from cmd: exit status $status, not 0: $(cat stderr)"
    expect_bytes stdout 'Conversion complete! 3 maps converted, 0 failed; output saved to out\r\n'
    expect_bytes stderr 'map220: maps\\A.map: no brush faces found; the input may not be a map\r\nmap220: maps\\b.map: no brush faces found; the input may not be a map\r\nmap220: maps\\c.map: no brush faces found; the input may not be a map\r\n'
    $runner "$exe" --to valve220 in.map maps/single.txt >/dev/null 2>&1 || fail "in.map alone"
    for name in A.map b.map c.map; do
      cmp -s maps/single.txt "out/$name" || fail "out/$name is not the conversion of maps/$name"
    done
    [ "$(ls out | tr '\n' ' ')" = 'A.map b.map c.map ' ] || fail "in out: $(ls out)"
    $runner cmd /c "$windows_exe" --out-dir out2 'maps\nothing*.map' 'maps\?.map' >stdout 2>stderr
    status=$?
    [ "$status" -eq 1 ] || fail "a pattern without a match: exit status $status, not 1"
    expect_bytes stdout 'Conversion complete! 3 maps converted, 1 failed; output saved to out2\r\n'
    expect_start stderr "Error opening files!\\r\\nmap220: cannot open 'maps\\\\nothing*.map' for reading: "
    cp in.map other.map
    $runner cmd /c "$windows_exe" '*.map' 'out?.map' >stdout 2>stderr
    status=$?
    [ "$status" -eq 1 ] || fail "*.map out?.map: exit status $status, not 1"
    expect_start stderr "Error opening files!\\r\\nmap220: cannot open '*.map' for reading: "
    expect_bytes in.map '{\n"classname" "worldspawn"\n}\n'
    expect_bytes other.map '{\n"classname" "worldspawn"\n}\n'
    [ ! -e 'out?.map' ] || fail "a file named out?.map"
    mkdir two
    printf '{\n"classname" "worldspawn"\n"message" "a"\n}\n' >two/a.map
    printf '{\n"classname" "worldspawn"\n"message" "b"\n}\n' >two/b.map
    (cd two && $runner cmd /c "$windows_exe" '*.map' >../stdout 2>../stderr)
    status=$?
    [ "$status" -eq 1 ] || fail "*.map among two maps: exit status $status, not 1"
    expect_bytes two/a.map '{\n"classname" "worldspawn"\n"message" "a"\n}\n'
    expect_bytes two/b.map '{\n"classname" "worldspawn"\n"message" "b"\n}\n'
    ;;

  pipe)
    # A map read through a pipe converts like the same bytes in a file, also when its head up to
    # the first face line, which decides the layout, is larger than the read buffer. Wine does
    # not reach /dev/stdin, but it opens a named pipe made with mkfifo as a Windows pipe.
    {
      printf '// Format: Quake2 (Valve)\n{\n"classname" "worldspawn"\n'
      i=0
      while [ $i -lt 2000 ]; do
        printf '"key%d" "a value long enough to fill the read buffer soon"\n' $i
        i=$((i + 1))
      done
      printf '"mapversion" "220"\n{\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t 0 0 0 1 1\n}\n}\n'
    } >head.map
    for map in head.map in.map; do
      $runner "$exe" $map from_file.map >stdout 2>stderr || fail "$map from a file: $(cat stderr)"
      rm -f pipe.map
      mkfifo pipe.map || exit 77
      cat $map >pipe.map &
      $runner "$exe" pipe.map from_pipe.map >stdout 2>stderr || fail "$map by a pipe: $(cat stderr)"
      wait
      cmp from_file.map from_pipe.map || fail "$map converts otherwise by a pipe"
    done
    ;;

  dash)
    # "-" is standard input and standard output in binary mode: CR LF and LF line ends, a NUL byte
    # and the byte that ends a file in text mode (26) pass as in a file, from a file or a pipe.
    # With the map on stdout the completion message and the notes go to stderr; "./-" is a file.
    printf '{\r\n"classname" "worldspawn"\r\n// \000 \032 end\r\n}\r\n' >crlf.map
    printf '{\n"classname" "worldspawn"\n// \032\n{\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t 0 0 0 1 1\n}\n}\n' >lf.map
    for map in crlf.map lf.map; do
      $runner "$exe" --quiet $map from_file.map >stdout 2>stderr || fail "$map: $(cat stderr)"
      $runner "$exe" --quiet - - <$map >from_stdin.map 2>stderr || fail "$map on - -: $(cat stderr)"
      cmp -s from_file.map from_stdin.map || fail "$map converts otherwise on - -"
      expect_bytes stderr 'Conversion complete! Output saved to standard output\r\n'
      rm -f status
      cat $map | {
        $runner "$exe" --quiet - - 2>stderr
        echo $? >status
      } | cat >from_pipe.map
      [ "$(cat status)" = 0 ] || fail "$map by pipes: $(cat stderr)"
      cmp -s from_file.map from_pipe.map || fail "$map converts otherwise by pipes"
    done
    expect_bytes from_stdin.map '{\n"classname" "worldspawn"\n"mapversion" "220"\n// \032\n{\n( 0 0 64 ) ( 64 0 64 ) ( 0 64 64 ) t [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 \n}\n}\n'
    $runner "$exe" - - <crlf.map >from_stdin.map 2>stderr || fail "crlf.map on - -: $(cat stderr)"
    expect_bytes from_stdin.map '{\r\n"classname" "worldspawn"\r\n"mapversion" "220"\r\n// \000 \032 end\r\n}\r\n'
    expect_bytes stderr 'Conversion complete! Output saved to standard output\r\nmap220: no brush faces found; the input may not be a map\r\n'
    $runner "$exe" --quiet lf.map ./- >stdout 2>stderr || fail "lf.map to ./-: $(cat stderr)"
    expect_bytes stdout 'Conversion complete! Output saved to ./-\r\n'
    cmp -s from_file.map ./- || fail "./- is not the conversion"
    $runner "$exe" --quiet ./- back.map >stdout 2>stderr || fail "./- as input: $(cat stderr)"
    $runner "$exe" --quiet from_file.map back_from_file.map >stdout 2>stderr || fail "$(cat stderr)"
    cmp -s back_from_file.map back.map || fail "./- converts otherwise than its file"
    ;;

  three_paths)
    # "map220 *.map" from a shell that expands it: a third path is refused and no map is touched.
    for name in b.map c.map d.map; do
      cp in.map $name
    done
    $runner "$exe" in.map b.map c.map d.map >stdout 2>stderr
    status=$?
    [ "$status" -eq 1 ] || fail "exit status $status, not 1"
    expect_start stdout 'VOLKE convert Kingpin map to Kingpin valve map file.\r\nOr backwards\r\nUsage: '
    expect_bytes stderr \
      "map220: too many paths, from 'c.map' on: give one input map and one output map, or --out-dir DIR and the maps to convert into DIR\\r\\n"
    for name in in.map b.map c.map d.map; do
      expect_bytes $name '{\n"classname" "worldspawn"\n}\n'
    done
    ;;

  replace)
    # An existing output is replaced whole by MoveFileExW, under names in any script, and
    # nothing is left beside it.
    mkdir maps
    for name in 'out.map' 'ωμέγα 出力.map'; do
      printf 'old\n' >"maps/$name"
      $runner "$exe" in.map "maps/$name" >stdout 2>stderr || fail "$name: $(cat stderr)"
      expect_bytes "maps/$name" '{\n"classname" "worldspawn"\n"mapversion" "220"\n}\n'
      [ "$(ls -A maps)" = "$name" ] || fail "beside $name: $(ls -A maps)"
      rm "maps/$name"
    done
    ;;

  held_open)
    # Another program holds the output open for reading, sharing reading only or deletion as
    # well: the rename is refused, tried again for a while, and then the conversion fails with
    # the old file as it was and nothing left beside it.
    mkdir maps
    for share in read read-delete; do
      printf 'old\n' >maps/out.map
      rm -f hold_in
      mkfifo hold_in || exit 77
      $runner "$hold_open" maps/out.map $share <hold_in >hold_out 2>&1 &
      exec 3>hold_in
      tries=0
      while ! grep -q '^open' hold_out && [ $tries -lt 600 ]; do
        sleep 0.1
        tries=$((tries + 1))
      done
      grep -q '^open' hold_out || fail "hold_open.exe: $(cat hold_out)"
      $runner "$exe" in.map maps/out.map >stdout 2>stderr
      status=$?
      exec 3>&-
      wait
      [ "$status" -eq 1 ] || fail "held with $share sharing: exit status $status, not 1"
      expect_bytes stderr \
        "Error writing the output map!\\r\\nmap220: cannot replace 'maps/out.map': Access denied\\r\\n"
      expect_bytes maps/out.map 'old\n'
      [ "$(ls -A maps)" = out.map ] || fail "held with $share sharing: $(ls -A maps)"
    done
    # Let go, the same output is replaced.
    $runner "$exe" in.map maps/out.map >stdout 2>stderr || fail "after the hold: $(cat stderr)"
    expect_bytes maps/out.map '{\n"classname" "worldspawn"\n"mapversion" "220"\n}\n'
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "$case_name: holds"
