#!/bin/sh
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCELLVET_SANITIZE=ON -DCELLVET_WERROR=ON >/dev/null
cmake --build build/test
# The MCP SDK for the client test, installed into the build tree; redone only
# when the lock file changes.
client=build/test/tests/mcp/client
if command -v npm >/dev/null 2>&1 &&
   ! [ "$client/node_modules/.package-lock.json" -nt "$client/package-lock.json" ]; then
  (cd "$client" && npm ci --no-audit --no-fund --loglevel=error) ||
    echo "npm ci failed: the MCP client test will be skipped"
fi
# The SARIF multitool for the SARIF validation test, the same way.
validator=build/test/tests/sarif_validator
if command -v npm >/dev/null 2>&1 &&
   ! [ "$validator/node_modules/.package-lock.json" -nt "$validator/package-lock.json" ]; then
  (cd "$validator" && npm ci --no-audit --no-fund --loglevel=error) ||
    echo "npm ci failed: the SARIF validation test will be skipped"
fi
cd build/test
ctest --output-on-failure -j 2
