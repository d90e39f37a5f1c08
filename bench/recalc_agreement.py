#!/usr/bin/env python3
"""How far `recalc` agrees with the values the spreadsheet application cached.

Runs `CELLVET recalc --json` over every workbook of a folder (default: the
real-workbook corpus in ../shared/corpus/files, or $CELLVET_CORPUS_DIR) and
prints, per function, the formula cells that use it, how many of them were
verified (computed and compared: ok, mismatch or error) and how many of
those agreed with the cache (ok). A cell counts once for every function its
formula names, so the function rows add up to more than the total.

    bench/recalc_agreement.py build/release/src/cellvet [FOLDER] [--jobs 2] [--top 60]
    bench/recalc_agreement.py NEW_BIN --base OLD_BIN     # both tables side by side

Not a test: the corpus changes and the figures are for reading.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CORPUS = os.environ.get("CELLVET_CORPUS_DIR",
                                os.path.normpath(os.path.join(HERE, "..", "..", "shared", "corpus", "files")))
VERIFIED = {"ok", "mismatch", "error"}
# A function name before "(", outside string literals; the prefixes the
# application writes for newer functions are dropped.
CALL = re.compile(r"(?<![A-Za-z0-9_.!$'\]])((?:_xlfn\.|_xlws\.|_xlfn\._xlws\.)*[A-Za-z][A-Za-z0-9_.]*)\s*\(")
STRING = re.compile(r'"(?:[^"]|"")*"')
PREFIX = re.compile(r"^(?:_xlfn\.|_xlws\.)+")


def functions_of(formula):
    names = set()
    for match in CALL.finditer(STRING.sub('""', formula)):
        names.add(PREFIX.sub("", match.group(1)).upper())
    return names or {"(no function)"}


def workbooks(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.lower().endswith((".xlsx", ".xlsm", ".xltx", ".xltm")):
                yield os.path.join(root, name)


def recalc(binary, path):
    try:
        run = subprocess.run([binary, "recalc", "--json", path], capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return None
    if run.returncode not in (0, 1):
        return None
    try:
        return json.loads(run.stdout)
    except ValueError:
        return None


class Tally:
    def __init__(self):
        self.cells = collections.Counter()
        self.verified = collections.Counter()
        self.agreed = collections.Counter()
        self.statuses = collections.Counter()
        self.files = 0
        self.failed = 0

    def add(self, report):
        if report is None:
            self.failed += 1
            return
        self.files += 1
        for cell in report.get("cells", []):
            status = cell.get("status")
            self.statuses[status] += 1
            for fn in functions_of(cell.get("formula", "")) | {"(all)"}:
                self.cells[fn] += 1
                if status in VERIFIED:
                    self.verified[fn] += 1
                if status == "ok":
                    self.agreed[fn] += 1


def run(binary, folder, jobs):
    tally = Tally()
    paths = list(workbooks(folder))
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for report in pool.map(lambda p: recalc(binary, p), paths):
            tally.add(report)
    return tally


def pct(part, whole):
    return f"{100.0 * part / whole:5.1f}%" if whole else "    -"


def row(tally, fn):
    cells, verified, agreed = tally.cells[fn], tally.verified[fn], tally.agreed[fn]
    return f"{cells:>8} {verified:>8} {pct(verified, cells)} {agreed:>8} {pct(agreed, verified)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("binary")
    parser.add_argument("folder", nargs="?", default=DEFAULT_CORPUS)
    parser.add_argument("--base", help="a second binary whose table is printed beside")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--top", type=int, default=60, help="functions shown, most used first")
    args = parser.parse_args()
    if not os.path.isdir(args.folder):
        sys.exit(f"recalc_agreement: no folder {args.folder}")
    new = run(args.binary, args.folder, args.jobs)
    base = run(args.base, args.folder, args.jobs) if args.base else None
    head = f"{'cells':>8} {'verified':>8} {'share':>6} {'agree':>8} {'share':>6}"
    print(f"{new.files} workbooks read, {new.failed} failed; statuses: {dict(new.statuses)}")
    if base:
        print(f"base: {base.files} workbooks read, {base.failed} failed; statuses: {dict(base.statuses)}")
    print(f"{'function':<22} " + (f"{'base: ' + head:>50}  " if base else "") + head)
    ranked = sorted(new.cells, key=lambda fn: (fn != "(all)", -new.cells[fn], fn))
    for fn in ranked[: args.top + 1]:
        print(f"{fn:<22} " + (f"{row(base, fn):>50}  " if base else "") + row(new, fn))


if __name__ == "__main__":
    main()
