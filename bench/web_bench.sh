#!/usr/bin/env bash
# The page's speed and memory against the native tool, in one command:
#
#   bench/web_bench.sh
#
# Builds the release tool and the page (the web preset), then runs the page's browser tests with
# the benchmark's bound on: a generated 100 MB map converted in the page (keeping the alignment)
# must take at most 3 times the native tool on one processor (taskset -c 0), the best of two page
# runs against the best of three native ones, and the browser's renderer (the page and its worker)
# must peak at no more than 6 times the map's size. Prints both times and the renderer's peak.
# Needs what the browser tests need: emscripten, chromium, and npm ci in tests/web.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
cmake --workflow --preset release >/dev/null
mkdir -p build/web-bench
MAP220_WEB_BENCH=1 sh tests/web/run_browser_tests.sh "$root" "$root/build/release/map220" \
  "$root/build/web-bench/run"
