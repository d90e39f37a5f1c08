#!/bin/sh
# Usage: dask_runner.sh CELLVET SOURCE_DIR [PATH...]
# The Dask runner on a real LocalCluster of 2 workers must give exactly the
# JSON Lines of the plain batch. Without PATHs the shipped workbooks are used;
# skipped where Dask (Debian: python3-distributed) is not installed.
set -u
cellvet=$1
src=$2
shift 2
# Debian's python, where python3-distributed installs Dask.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
if ! "$python" -c 'import distributed' 2>/dev/null; then
  echo "skipped: python3-distributed is not installed"
  exit 77
fi
[ $# -gt 0 ] || set -- "$src/fuzz/corpus/package_fuzz" "$src/examples"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cellvet" audit "$@" --format jsonl --quiet > "$out/plain.jsonl"
# No address-space limit: the test binary may be built with AddressSanitizer.
"$python" "$src/scale/dask_audit.py" --local-workers 2 --chunk 4 --memory-mb 0 --cellvet "$cellvet" "$@" > "$out/dask.jsonl" 2> "$out/dask.err"
if ! cmp -s "$out/plain.jsonl" "$out/dask.jsonl"; then
  echo "the Dask runner's records differ from the plain batch's:"
  diff "$out/plain.jsonl" "$out/dask.jsonl" | head -20
  tail -20 "$out/dask.err"
  exit 1
fi
echo "$(wc -l < "$out/plain.jsonl") records, the same through Dask"
