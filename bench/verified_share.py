#!/usr/bin/env python3
"""Share of formula cells `recalc` verifies over a folder of workbooks.

Usage: bench/verified_share.py BINARY DIR [--jobs N] [--limit N]

Runs `BINARY recalc FILE --json` on every .xlsx under DIR and adds up the
summary: formulas, ok, mismatch, error and, where the binary reports them,
no_cached_value and the unsupported reasons. "Verified" is ok + mismatch +
error (cells compared with a cached value), so binaries from before the
no_cached_value status can be compared too, though they count cells without
a cached value as verified.
"""
import argparse
import concurrent.futures
import json
import pathlib
import subprocess
import sys

KEYS = ["formulas", "ok", "mismatch", "error", "unsupported", "circular", "no_cached_value", "volatile",
        "external", "not_reached", "inputs_cached"]


def summary(binary, path):
    try:
        out = subprocess.run([binary, "recalc", str(path), "--json"], capture_output=True, timeout=300)
        return json.loads(out.stdout)["summary"]
    except (subprocess.TimeoutExpired, ValueError, KeyError):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("folder")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--limit", type=int, default=0)
    args = parser.parse_args()
    files = sorted(pathlib.Path(args.folder).rglob("*.xlsx"))
    if args.limit:
        files = files[:args.limit]
    totals = dict.fromkeys(KEYS, 0)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for result in pool.map(lambda f: summary(args.binary, f), files):
            if result is None:
                failed += 1
                continue
            for key in KEYS:
                totals[key] += result.get(key, 0)
    verified = totals["ok"] + totals["mismatch"] + totals["error"]
    share = verified / totals["formulas"] if totals["formulas"] else 0
    print(f"files {len(files)} (failed {failed})")
    for key in KEYS:
        print(f"{key:16} {totals[key]}")
    print(f"{'verified':16} {verified} ({100 * share:.1f} %)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
