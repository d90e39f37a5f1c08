#!/bin/sh
# Builds the fuzz targets with clang and runs each for the given seconds.
# Usage: fuzz/run.sh [SECONDS]   (corpora grow under fuzz/out/)
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCELLVET_FUZZ=ON -DCELLVET_TESTS=OFF >/dev/null
cmake --build build/fuzz
for target in mcp_line_fuzz formula_fuzz; do
  mkdir -p "fuzz/out/$target"
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
    -print_final_stats=1 "fuzz/out/$target"
done
