#!/usr/bin/env python3
"""Times converters against a plain dd copy of the same map, in one run.

    time_against_dd.py --runs N --label TEXT --out-dir DIR [--cpus N] [--pair A/B ...]
                       [--summary FILE] INPUT.map NAME=PROGRAM [NAME=PROGRAM ...]

Each round runs every converter (PROGRAM INPUT OUT) and `dd if=INPUT of=OUT bs=64k`, one after the
other, each after a `sync` that is not timed, after one warm-up round. The machine's speed drifts,
so each converter is compared with the dd copy of its own round, and the median of those per-round
ratios is quoted next to the median times, followed by every round's ratio. MB/s counts input bytes, 1 MB = 10^6 bytes. A PROGRAM may
carry options ("map220 --keep-alignment").
--cpus N runs dd and every converter under `taskset -c` on the first N of the processors this
script may run on (all of them when N is 0 or not given).
Before the rounds, as many busy loops as there are processors run at once on them, and their
speed against one loop alone is printed: on a machine shared with other work, fewer processors'
worth may be there than the count says, which the ratios on many processors then show.
--pair A/B also quotes the median of the per-round ratios of converter A to converter B.
--summary FILE appends one tab-separated line per converter: label, processors, name, median
seconds, median ratio to dd, and for the A of each pair the median ratio A/B.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_timed(command):
    # What the command before wrote is handed to the disk first, untimed: else the write-out of
    # its output, which the system does meanwhile, slows whichever command comes next.
    subprocess.run(["sync"], check=True)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def pinned_prefix(cpus):
    """The taskset prefix for the first cpus processors allowed, and their count."""
    allowed = sorted(os.sched_getaffinity(0))
    if cpus <= 0 or cpus >= len(allowed):
        return [], len(allowed)
    return ["taskset", "-c", ",".join(str(cpu) for cpu in allowed[:cpus])], cpus


# A loop of the interpreter's own that keeps one processor busy for a few tenths of a second, and
# prints how long it took, so that its own start is not counted.
BUSY_LOOP = """import time
start = time.perf_counter()
total = 0
for i in range(4000000):
    total += i
print(time.perf_counter() - start)
"""


def busy_loop_speeds(prefix, count):
    """The speed of count busy loops run at once against the fastest of three alone: the median
    and the least."""
    command = prefix + [sys.executable, "-c", BUSY_LOOP]
    alone = min(float(subprocess.run(command, check=True, capture_output=True, text=True).stdout)
                for _ in range(3))
    loops = [subprocess.Popen(command, stdout=subprocess.PIPE, text=True) for _ in range(count)]
    together = [float(loop.communicate()[0]) for loop in loops]
    return alone / statistics.median(together), alone / max(together)


def ratio_list(values):
    return " ".join(f"{value:.2f}" for value in values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--label", default="")
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--cpus", type=int, default=0)
    parser.add_argument("--pair", action="append", default=[], metavar="A/B")
    parser.add_argument("--summary")
    parser.add_argument("input")
    parser.add_argument("programs", nargs="+", metavar="NAME=PROGRAM")
    args = parser.parse_args()

    size = os.path.getsize(args.input)
    prefix, cpu_count = pinned_prefix(args.cpus)
    converters = [item.split("=", 1) for item in args.programs]
    dd_out = os.path.join(args.out_dir, "out-dd.map")
    dd = prefix + ["dd", f"if={args.input}", f"of={dd_out}", "bs=64k"]
    commands = [(name, prefix + shlex.split(program) +
                 [args.input, os.path.join(args.out_dir, f"out-{name}.map")])
                for name, program in converters]

    median_speed, least_speed = busy_loop_speeds(prefix, cpu_count)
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
    where = f"{cpu_count} processor{'s' if cpu_count != 1 else ''}"
    if prefix:
        where += f" ({' '.join(prefix)})"
    print(f"{args.label}: {os.path.basename(args.input)}, {size / 1e6:.1f} MB, {where}, "
          f"median of {args.runs} rounds")
    if cpu_count > 1:
        print(f"  {cpu_count} busy loops at once, each at {median_speed:.2f} of one loop's speed "
              f"alone (median; the slowest at {least_speed:.2f})")
    print(f"  {'dd bs=64k':<18} {dd_median:8.3f} s {size / 1e6 / dd_median:8.0f} MB/s")
    summary = {}
    for name, _ in commands:
        median = statistics.median(times[name])
        ratio = statistics.median(ratios[name])
        print(f"  {name:<18} {median:8.3f} s {size / 1e6 / median:8.0f} MB/s "
              f"{ratio:6.2f} x dd (rounds {ratio_list(ratios[name])})")
        summary[name] = [args.label, str(cpu_count), name, f"{median:.3f}", f"{ratio:.2f}", ""]
    for pair in args.pair:
        a, b = pair.split("/", 1)
        pair_ratios = [x / y for x, y in zip(times[a], times[b])]
        pair_median = statistics.median(pair_ratios)
        print(f"  {a} / {b}: {pair_median:.3f} (rounds {ratio_list(pair_ratios)})")
        summary[a][5] = f"{pair_median:.2f}"
    if args.summary:
        with open(args.summary, "a", encoding="utf-8") as lines:
            for row in summary.values():
                lines.write("\t".join(row) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
