#!/usr/bin/python3
"""Audits many workbooks on a Dask cluster and gathers one JSON Lines report.

Each worker runs `cellvet audit --format jsonl` on its share of the paths, one
process per workbook under a time limit and an address-space limit; a
workbook that runs over either gets an error record, like any workbook that
fails, and a task whose worker dies is retried elsewhere. The records come
out in the order `cellvet audit PATH... --format jsonl` would write them, so
the result equals the plain batch's.

    scale/dask_audit.py --local-workers 2 corpus/ > audit.jsonl
    scale/dask_audit.py --scheduler tcp://scheduler:8786 /share/models > audit.jsonl

With --scheduler the workers must see the same paths (a shared file system)
and have cellvet on PATH (or give --cellvet).
"""

import argparse
import json
import os
import resource
import subprocess
import sys

WORKBOOK_SUFFIXES = (".xlsx", ".xlsm", ".xltx", ".xltm")


def expand(args):
    """Files as given; directories searched as cellvet does: recursively,
    without following symbolic links, sorted by the bytes of the path."""
    out = []
    for arg in args:
        if arg != "-" and os.path.isdir(arg):
            found = []
            for root, dirs, files in os.walk(arg, followlinks=False):
                for name in files:
                    path = os.path.join(root, name)
                    if name.lower().endswith(WORKBOOK_SUFFIXES) and os.path.isfile(path) \
                            and not os.path.islink(path):
                        found.append(path)
            out.extend(sorted(found, key=os.fsencode))
        else:
            out.append(arg)
    return out


def audit_chunk(paths, cellvet, extra, timeout, memory_mb):
    """Runs on a worker: one JSON Lines record per path, in order."""
    def limit():
        if memory_mb <= 0:  # no limit: sanitizer builds reserve terabytes of address space
            return
        limit_bytes = memory_mb * 1024 * 1024
        resource.setrlimit(resource.RLIMIT_AS, (limit_bytes, limit_bytes))

    records = []
    for path in paths:
        try:
            done = subprocess.run([cellvet, "audit", path, "--format", "jsonl", "--quiet", "--threads", "1", *extra],
                                  capture_output=True, timeout=timeout, preexec_fn=limit)
            line = done.stdout.decode("utf-8", "replace").strip()
            if not line:
                message = done.stderr.decode("utf-8", "replace").strip().removeprefix("cellvet: error: ")
                line = json.dumps({"error": message or f"cellvet exited with status {done.returncode}",
                                   "path": path}, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
        except subprocess.TimeoutExpired:
            line = json.dumps({"error": f"{path}: not audited within {timeout} s", "path": path},
                              ensure_ascii=False, separators=(",", ":"), sort_keys=True)
        records.append(line)
    return records


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="+", help="workbooks and directories")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", help="address of a running Dask scheduler")
    where.add_argument("--local-workers", type=int, default=2, help="start a LocalCluster of N workers (default 2)")
    parser.add_argument("--cellvet", default="cellvet", help="the cellvet binary on the workers")
    parser.add_argument("--chunk", type=int, default=16, help="workbooks per task (default 16)")
    parser.add_argument("--timeout", type=float, default=120, help="seconds per workbook (default 120)")
    parser.add_argument("--memory-mb", type=int, default=4096, help="address space per workbook, 0 for none (default 4096)")
    parser.add_argument("--retries", type=int, default=2, help="retries of a task whose worker died (default 2)")
    parser.add_argument("--deep", action="store_true", help="pass --deep to cellvet audit")
    options = parser.parse_args()

    from dask.distributed import Client, LocalCluster

    paths = expand(options.paths)
    chunks = [paths[i:i + options.chunk] for i in range(0, len(paths), options.chunk)]
    extra = ["--deep"] if options.deep else []
    cellvet = options.cellvet
    if options.scheduler is None and os.sep in cellvet:
        cellvet = os.path.abspath(cellvet)
    cluster = None
    if options.scheduler:
        client = Client(options.scheduler)
    else:
        cluster = LocalCluster(n_workers=options.local_workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        futures = client.map(audit_chunk, chunks, cellvet=cellvet, extra=extra, timeout=options.timeout,
                             memory_mb=options.memory_mb, retries=options.retries, pure=False)
        failed = False
        for future in futures:  # in input order
            for line in future.result():
                failed = failed or "error" in json.loads(line)
                sys.stdout.write(line + "\n")
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    return 2 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
