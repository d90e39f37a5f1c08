#!/bin/sh
# Usage: validate.sh CELLVET SOURCE_DIR [WORKBOOK...]
# Writes audit, recalc and diff reports as SARIF and validates each with the
# SARIF multitool; any error it reports fails. Without WORKBOOKs the shipped
# sample and test workbooks are used. Run from the folder holding node_modules.
set -u
cellvet=$1
src=$2
shift 2
tool=node_modules/.bin/sarif-multitool
if ! [ -x "$tool" ] || ! "$tool" --version >/dev/null 2>&1; then
  echo "skipped: the SARIF multitool is not installed (npm ci in $(pwd))"
  exit 77
fi
[ $# -gt 0 ] || set -- "$src/examples/sample.xlsx" "$src/tests/mcp/client/many_findings.xlsx"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
n=0
for book in "$@"; do
  n=$((n + 1))
  "$cellvet" audit "$book" --deep --format sarif --output "$out/$n-audit.sarif"
  "$cellvet" recalc "$book" --format sarif --output "$out/$n-recalc.sarif"
  "$cellvet" diff "$book" "$book" --format sarif --output "$out/$n-diff.sarif"
done
# All workbooks in one batch log too.
"$cellvet" audit "$@" --format sarif --quiet --output "$out/batch.sarif"
status=0
for log in "$out"/*.sarif; do
  result=$("$tool" validate "$log" 2>&1)
  if [ $? -ne 0 ] || printf '%s\n' "$result" | grep -q ': error '; then
    printf 'invalid SARIF: %s\n%s\n' "$log" "$result"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$(ls "$out"/*.sarif | wc -l) SARIF logs valid"
exit $status
