#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset) and fuzzes all three at once for SECONDS each
# (default 60), starting from the committed corpus and regressions. New inputs go to a scratch
# corpus under build/fuzz/work/<target>/corpus, kept from run to run; the committed corpus is only
# read. Exits with 1 when any target finds a crash, a leak, a timeout or an out-of-memory input
# (kept under build/fuzz/work/<target>/artifacts), and prints per target the executions and the
# coverage (cov: edges, ft: features) reached.
#
#   fuzz/run_fuzzers.sh [SECONDS]
#   FUZZ_JOBS=8 fuzz/run_fuzzers.sh 3600   # each target in libFuzzer's fork mode, 8 processes
#   FUZZ_OPTIONS="-use_value_profile=1" fuzz/run_fuzzers.sh 600   # more libFuzzer options
set -euo pipefail

seconds=${1:-60}
jobs=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
work=$build/work
targets=(face_text number_text map_pass)

# The longest input each target looks at: a line piece for the face and number texts; for the
# pass a map of a few pieces, long lines included.
declare -A max_len=([face_text]=1024 [number_text]=1024 [map_pass]=8192)

# 0 when clang++ can link a libFuzzer target with both sanitizers.
clang_can_fuzz() {
  local probe
  probe=$(mktemp -d)
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) {' \
    '  return 0;' '}' >"$probe/probe.cpp"
  local status=0
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
    >/dev/null 2>&1 || status=1
  rm -rf "$probe"
  return $status
}

if ! command -v clang++ >/dev/null 2>&1 || ! clang_can_fuzz; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "clang++ with libFuzzer is missing: install clang and libclang-rt-14-dev as root" >&2
    exit 1
  fi
  packages=(clang libclang-rt-14-dev)
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}" ||
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y \
      --no-install-recommends "${packages[@]}"; }
  clang_can_fuzz || { echo "clang++ still cannot link a libFuzzer target" >&2; exit 1; }
fi

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

fork_option=()
if [ "$jobs" -gt 1 ]; then
  fork_option=(-fork="$jobs")
fi

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$work/$target/corpus"
  rm -rf "$work/$target/artifacts"
  mkdir -p "$work/$target/artifacts"
  (
    cd "$work/$target"
    # FUZZ_OPTIONS holds several words and comes last, so that it can override the others.
    # shellcheck disable=SC2086
    "$build/fuzz/${target}_fuzz" "${fork_option[@]}" \
      -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -dict="$root/fuzz/face_line.dict" \
      -artifact_prefix="$work/$target/artifacts/" ${FUZZ_OPTIONS:-} \
      corpus "$root/fuzz/corpus/$target" "$root/fuzz/regressions/$target"
  ) >"$work/$target/log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  log=$work/$target/log
  # The last status line: "#123456 REDUCE cov: 412 ft: 1520 corp: ..." or, in fork mode,
  # "#123456: cov: 412 ft: 1520 corp: ...".
  last=$(grep -E '^#[0-9]+:?[[:space:]].*cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")
  cov=$(sed -E 's/.*cov: ([0-9]+).*/\1/' <<<"$last")
  ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$last")
  findings=$(find "$work/$target/artifacts" -type f | sort)
  printf '%-12s %12s executions  cov: %-6s ft: %-7s %s\n' "$target" "${runs:-?}" "${cov:-?}" \
    "${ft:-?}" "$([ "$status" -eq 0 ] && [ -z "$findings" ] && echo ok || echo FAILED)"
  if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    failed=1
    grep -E 'ERROR|invariant broken|SUMMARY' "$log" | head -n 20 >&2 || true
    for finding in $findings; do
      echo "  finding: $finding (replay: $build/fuzz/${target}_fuzz $finding;" \
        "keep it in fuzz/regressions/$target/)" >&2
    done
    echo "  log: $log" >&2
  fi
done
exit $failed
