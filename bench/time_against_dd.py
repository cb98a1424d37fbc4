#!/usr/bin/env python3
"""Times converters against a plain dd copy of the same map, in one run.

    time_against_dd.py --runs N --label TEXT --out-dir DIR [--pair A/B ...] INPUT.map
                       NAME=PROGRAM [NAME=PROGRAM ...]

Each round runs every converter (PROGRAM INPUT OUT) and `dd if=INPUT of=OUT bs=64k`, one after the
other, after one warm-up round. The machine's speed drifts, so each converter is compared with the
dd copy of its own round, and the median of those per-round ratios is quoted next to the median
times. MB/s counts input bytes, 1 MB = 10^6 bytes. A PROGRAM may carry options ("map220 --keep-alignment").
--pair A/B also quotes the median of the per-round ratios of converter A to converter B.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--label", default="")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--pair", action="append", default=[], metavar="A/B")
    parser.add_argument("input")
    parser.add_argument("programs", nargs="+", metavar="NAME=PROGRAM")
    args = parser.parse_args()

    size = os.path.getsize(args.input)
    converters = [item.split("=", 1) for item in args.programs]
    dd_out = os.path.join(args.out_dir, "out-dd.map")
    dd = ["dd", f"if={args.input}", f"of={dd_out}", "bs=64k"]
    commands = [(name, shlex.split(program) +
                 [args.input, os.path.join(args.out_dir, f"out-{name}.map")])
                for name, program in converters]

    times = {name: [] for name, _ in commands}
    ratios = {name: [] for name, _ in commands}
    dd_times = []
    for round_number in range(args.runs + 1):
        dd_time = run_timed(dd)
        round_times = {name: run_timed(command) for name, command in commands}
        if round_number == 0:
            continue  # the warm-up round: caches filled, files created
        dd_times.append(dd_time)
        for name, seconds in round_times.items():
            times[name].append(seconds)
            ratios[name].append(seconds / dd_time)

    dd_median = statistics.median(dd_times)
    print(f"{args.label}: {os.path.basename(args.input)}, {size / 1e6:.1f} MB, "
          f"median of {args.runs} rounds")
    print(f"  {'dd bs=64k':<18} {dd_median:8.3f} s {size / 1e6 / dd_median:8.0f} MB/s")
    for name, _ in commands:
        median = statistics.median(times[name])
        ratio = statistics.median(ratios[name])
        low, high = min(ratios[name]), max(ratios[name])
        print(f"  {name:<18} {median:8.3f} s {size / 1e6 / median:8.0f} MB/s "
              f"{ratio:6.2f} x dd (rounds {low:.2f} to {high:.2f})")
    for pair in args.pair:
        a, b = pair.split("/", 1)
        pair_ratios = [x / y for x, y in zip(times[a], times[b])]
        print(f"  {a} / {b}: {statistics.median(pair_ratios):.3f} "
              f"(rounds {min(pair_ratios):.3f} to {max(pair_ratios):.3f})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
