#!/bin/sh
# Installs what is missing, builds a release binary and audits the sample workbook.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLVET_TESTS=OFF >/dev/null
cmake --build build/release
# An audit that finds errors exits 1; that is the point of the sample.
build/release/src/cellvet audit examples/sample.xlsx || [ $? -eq 1 ]
