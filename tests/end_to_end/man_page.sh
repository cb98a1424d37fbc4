#!/bin/sh
# The manual page: it lints clean (mandoc -T lint, or groff's warnings where there is no mandoc),
# and every option that the program's --help lists stands in its SYNOPSIS and has an entry of
# its own in its OPTIONS section.
#
# usage: man_page.sh <map220> <map220.1>
# Exits 0 when the page holds, 1 when it does not, 77 when neither mandoc nor groff is there.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 <map220> <map220.1>" >&2
  exit 2
fi
binary=$1
page=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/map220-man-XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

# Lint with every warning level on: any message at all is a fault of the page.
if command -v mandoc >/dev/null; then
  mandoc -T lint -W all "$page" >"$work/lint" 2>&1
  lint_status=$?
  mandoc -T ascii "$page" >"$work/overstruck" 2>/dev/null
elif command -v groff >/dev/null; then
  groff -ww -z -mandoc "$page" >"$work/lint" 2>&1
  lint_status=$?
  GROFF_NO_SGR=1 groff -T ascii -mandoc "$page" >"$work/overstruck" 2>/dev/null
else
  echo "skipped: neither mandoc nor groff is installed, no manual page to lint"
  exit 77
fi
if [ "$lint_status" -ne 0 ] || [ -s "$work/lint" ]; then
  fail "the manual page does not lint clean (status $lint_status):"
  cat "$work/lint"
fi

# The rendered text without the overstrikes of bold and underlined letters.
backspace=$(printf '\b')
sed "s/.$backspace//g" "$work/overstruck" >"$work/page"

# One section of the rendered page: from its heading to the next heading at the left margin.
section() {
  awk -v name="$1" '/^[^ ]/ { inside = ($0 == name); next } inside' "$work/page"
}
section SYNOPSIS >"$work/synopsis"
section OPTIONS >"$work/options"

"$binary" --help >"$work/help" 2>"$work/help_stderr"
help_status=$?
[ "$help_status" -eq 0 ] || fail "$binary --help exits with $help_status, not 0"
[ -s "$work/help_stderr" ] && fail "$binary --help writes to standard error: $(cat "$work/help_stderr")"

grep -o -e '--[A-Za-z][A-Za-z0-9-]*' "$work/help" | sort -u >"$work/help_options"
[ -s "$work/help_options" ] || fail "$binary --help lists no option: $(cat "$work/help")"

while read -r option; do
  # In the synopsis an option stands in brackets or alone; in OPTIONS it heads its entry.
  grep -q -E -e "(^|[[ |])$option([] |]|\$)" "$work/synopsis" ||
    fail "$option is not in the manual page's SYNOPSIS"
  grep -q -E -e "^ +$option( |\$)" "$work/options" ||
    fail "$option has no entry in the manual page's OPTIONS"
done <"$work/help_options"

if [ "$failures" -ne 0 ]; then
  echo "--- $binary --help:"
  cat "$work/help"
  exit 1
fi
echo "the manual page lints clean and holds: $(tr '\n' ' ' <"$work/help_options")"
