#!/bin/sh
# Installs the Debian packages cellvet needs, and only those that are missing.
# Usage: scripts/install-deps.sh [--tests | --fuzz]
set -eu

packages="g++ cmake ninja-build pkg-config libexpat1-dev zlib1g-dev libdeflate-dev
libbz2-dev liblzma-dev libzstd-dev libarchive-dev libicu-dev libcli11-dev
libfmt-dev nlohmann-json3-dev dpkg-dev mold"
if [ "${1:-}" = "--tests" ]; then
  packages="$packages libgtest-dev libgmock-dev libbenchmark-dev 7zip git python3-distributed"
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages="$packages clang libclang-rt-dev"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
# The MCP client test runs on Node.js; a node that came from elsewhere (with
# its own npm) is used as it is.
if [ "${1:-}" = "--tests" ]; then
  command -v node >/dev/null 2>&1 || missing="$missing nodejs"
  command -v npm >/dev/null 2>&1 || missing="$missing npm"
fi

if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi
