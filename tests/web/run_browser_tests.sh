#!/bin/sh
# The page's tests in the machine's Chromium: builds the page (the web preset) and runs
# browser_test.mjs against the native tool.
#
#   run_browser_tests.sh SOURCE_DIR NATIVE_MAP220 WORK_DIR
#
# Exits with 77 (skipped) when Emscripten, Chromium, Node.js, unzip or the npm packages of
# tests/web/package-lock.json (npm ci in tests/web) are not there.
set -eu
source_dir=$1
native_tool=$2
work_dir=$3

skip() {
  echo "skipped: $1"
  exit 77
}
command -v emcc >/dev/null || skip "no Emscripten (apt-get install emscripten)"
command -v node >/dev/null || skip "no Node.js (apt-get install nodejs)"
[ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null || command -v chromium-browser >/dev/null ||
  skip "no Chromium (apt-get install chromium, or set CHROMIUM)"
command -v unzip >/dev/null || skip "no unzip, which reads the page's .zip back (apt-get install unzip)"
[ -d "$source_dir/tests/web/node_modules/puppeteer-core" ] ||
  skip "no puppeteer-core (npm ci in tests/web)"

cd "$source_dir"
cmake --workflow --preset web >"$work_dir.build.log" 2>&1 || {
  cat "$work_dir.build.log"
  exit 1
}
rm -rf "$work_dir"
mkdir -p "$work_dir"
exec node tests/web/browser_test.mjs build/web/map220.html "$native_tool" . "$work_dir"
