#!/usr/bin/env bash
# Builds everything and runs every test: formatting, the plain build with warnings as errors, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and, where the cross compiler
# and Wine are there, the Windows build's end-to-end tests; last, the packages (.deb, .tar.gz and
# the Windows .zip), each unpacked and run, and lintian on the .deb. The dev tests include the
# page's, in headless Chromium. Installs what a fresh Debian machine lacks when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make libgtest-dev clang-format clang-tidy valgrind clang libclang-rt-14-dev
          g++-mingw-w64-x86-64 wine64 mandoc dpkg-dev file lintian unzip emscripten chromium)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
# Node.js and npm by their commands: a machine may have them from another source than Debian's
# packages (whose nodejs then brings npm along), and Debian's npm would not install beside it.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  if [ ${#as_root[@]} -gt 0 ] && ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}"
    echo "Install them as root with: apt-get install ${missing[*]}"
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get install -y "${missing[@]}" >/dev/null 2>&1 ||
    { "${as_root[@]}" apt-get update >/dev/null &&
      "${as_root[@]}" apt-get install -y "${missing[@]}" >/dev/null; }
fi

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== the page's npm packages, from the lock file (the browser is the machine's Chromium)"
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund >/dev/null)

echo "== build and tests (the page's browser tests among them, web.browser)"
cmake --workflow --preset dev

echo "== clang-tidy on the tool"
# Every source of the tool, with the build that compiles it: the Windows sources, and those with
# code of their own for Windows, also with the build of map220.exe that the tests made.
sources=()
windows_sources=()
for source in $(git ls-files "face/*.cpp" "tool/*.cpp"); do
  case "$source" in
    *_windows.cpp) windows_sources+=("$source") ;;
    *) sources+=("$source")
       if grep -q '_WIN32' "$source"; then windows_sources+=("$source"); fi ;;
  esac
done
# One clang-tidy a source, on every processor: it fails when any of them finds something.
tidy_jobs=$(nproc)
printf '%s\n' "${sources[@]}" | xargs -P "$tidy_jobs" -n 1 clang-tidy --quiet -p build/dev
if [ -f build/dev/windows/compile_commands.json ]; then
  # clang does not find the C++ headers of the MinGW-w64 GCC by itself: their folders, as that
  # compiler lists them.
  mingw_cxx=$(command -v x86_64-w64-mingw32-g++-win32 || command -v x86_64-w64-mingw32-g++)
  headers=()
  for folder in $("$mingw_cxx" -xc++ -E -v - </dev/null 2>&1 |
                  sed -n '/<\.\.\.> search starts/,/End of search/p' | grep '/c++'); do
    headers+=("--extra-arg=-isystem$folder")
  done
  printf '%s\n' "${windows_sources[@]}" |
    xargs -P "$tidy_jobs" -n 1 clang-tidy --quiet -p build/dev/windows \
      --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc++ "${headers[@]}"
else
  echo "no Windows build: its sources not checked"
fi

echo "== the same under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --workflow --preset sanitize

echo "== packages: made, unpacked and run, and lintian on the .deb"
cmake --workflow --preset package
