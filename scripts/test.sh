#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCELLVET_SANITIZE=ON >/dev/null
cmake --build build/test
cd build/test
ctest --output-on-failure -j 2
