#!/bin/sh
# Installs what is missing, builds a release binary and audits the sample workbook.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLVET_TESTS=OFF >/dev/null
cmake --build build/release
# cellvet on PATH (/usr/local/bin, with its man page and shell completion),
# so the MCP client configuration in the README finds it.
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo cmake --install build/release >/dev/null
# An audit that finds errors exits 1; that is the point of the sample.
cellvet audit examples/sample.xlsx || [ $? -eq 1 ]
