#!/usr/bin/env python3
"""Throughput of a batch audit with one job and with more.

    bench/batch_throughput.py CELLVET DIR [--jobs 1,2] [--repeat 3]

Runs `cellvet audit DIR --format jsonl --quiet --jobs N` for each N and prints
the best wall time of the repeats, files per second, the speed-up over the
first N and the process's peak resident memory. The records must be the same
for every N.
"""

import argparse
import resource
import subprocess
import sys
import time


def run(cellvet, directory, jobs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run([cellvet, "audit", directory, "--format", "jsonl", "--quiet", "--jobs", str(jobs)],
                          capture_output=True, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode not in (0, 1, 2) or not done.stdout:
        sys.exit(f"cellvet failed with status {done.returncode}: {done.stderr.decode()[:500]}")
    # ru_maxrss of the children is the largest any one reached: this run's
    # when it is the largest so far.
    return wall, after.ru_maxrss, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cellvet")
    parser.add_argument("directory")
    parser.add_argument("--jobs", default="1,2")
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()
    counts = [int(n) for n in options.jobs.split(",")]
    baseline_wall = None
    reference = None
    print(f"{'jobs':>4} {'files':>6} {'wall s':>8} {'files/s':>8} {'speed-up':>8} {'cpu s':>8} {'peak MB':>8}")
    for jobs in counts:
        best = None
        for _ in range(options.repeat):
            wall, peak_kb, cpu, out = run(options.cellvet, options.directory, jobs)
            if reference is None:
                reference = out
            elif out != reference:
                sys.exit(f"--jobs {jobs} wrote other records than --jobs {counts[0]}")
            if best is None or wall < best[0]:
                best = (wall, peak_kb, cpu)
        files = reference.count(b"\n")
        if baseline_wall is None:
            baseline_wall = best[0]
        print(f"{jobs:>4} {files:>6} {best[0]:>8.2f} {files / best[0]:>8.1f} {baseline_wall / best[0]:>8.2f} "
              f"{best[2]:>8.2f} {best[1] / 1024:>8.0f}")


if __name__ == "__main__":
    main()
