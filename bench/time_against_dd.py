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
After the rounds, the share of the processors' time that the machine's host took for other work
while they had work of their own (steal time, on a virtual machine) is printed: where it is
large, there were fewer processors' worth than the count says, and the ratios show it.
--pair A/B also quotes the median of the per-round ratios of converter A to converter B.
--summary FILE appends one tab-separated line per converter: label, processors, name, median
seconds, median ratio to dd, for the A of each pair the median ratio A/B, and the steal time.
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


def used_processors(cpus):
    """The first cpus processors allowed, or all of them when cpus is 0 or more than there are."""
    allowed = sorted(os.sched_getaffinity(0))
    return allowed if cpus <= 0 or cpus >= len(allowed) else allowed[:cpus]


def pinned_prefix(cpus):
    """The taskset prefix for the first cpus processors allowed, and their count."""
    used = used_processors(cpus)
    if len(used) == len(os.sched_getaffinity(0)):
        return [], len(used)
    return ["taskset", "-c", ",".join(str(cpu) for cpu in used)], len(used)


def processor_ticks(cpus):
    """The busy and stolen clock ticks of the given processors so far, from /proc/stat: stolen is
    time a processor had work but the machine's host ran something else (a virtual machine's
    steal time). None where the system does not say."""
    busy = stolen = 0
    try:
        with open("/proc/stat", encoding="ascii") as stat:
            for line in stat:
                fields = line.split()
                if fields[0].startswith("cpu") and fields[0][3:].isdigit() \
                        and int(fields[0][3:]) in cpus and len(fields) > 8:
                    user, nice, system, _, _, irq, softirq, steal = map(int, fields[1:9])
                    busy += user + nice + system + irq + softirq
                    stolen += steal
    except OSError:
        return None
    return busy, stolen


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

    cpus = used_processors(args.cpus)
    ticks_before = processor_ticks(cpus)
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

    ticks_after = processor_ticks(cpus)
    dd_median = statistics.median(dd_times)
    where = f"{cpu_count} processor{'s' if cpu_count != 1 else ''}"
    if prefix:
        where += f" ({' '.join(prefix)})"
    print(f"{args.label}: {os.path.basename(args.input)}, {size / 1e6:.1f} MB, {where}, "
          f"median of {args.runs} rounds")
    steal = "n/a"
    if ticks_before is not None and ticks_after is not None:
        busy = ticks_after[0] - ticks_before[0]
        stolen = ticks_after[1] - ticks_before[1]
        if busy + stolen > 0:
            steal = f"{100 * stolen / (busy + stolen):.0f} %"
            print(f"  the host took {steal} of the time these processors had work (steal time)")
    print(f"  {'dd bs=64k':<18} {dd_median:8.3f} s {size / 1e6 / dd_median:8.0f} MB/s")
    summary = {}
    for name, _ in commands:
        median = statistics.median(times[name])
        ratio = statistics.median(ratios[name])
        print(f"  {name:<18} {median:8.3f} s {size / 1e6 / median:8.0f} MB/s "
              f"{ratio:6.2f} x dd (rounds {ratio_list(ratios[name])})")
        summary[name] = [args.label, str(cpu_count), name, f"{median:.3f}", f"{ratio:.2f}", "",
                         steal]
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
