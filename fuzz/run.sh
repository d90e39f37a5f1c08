#!/bin/sh
# Builds the fuzz targets with clang and runs each for the given seconds.
#
#   fuzz/run.sh SECONDS [TARGET...]   fuzz (all targets one after another)
#   fuzz/run.sh merge [TARGET...]     fold new coverage from fuzz/out/ into
#                                     the committed corpora in fuzz/corpus/
#
# New inputs collect in fuzz/out/<target>/ (not committed); the committed
# seeds in fuzz/corpus/<target>/ are read but never written by a run.
# Crashes, leaks and timeouts are kept going past (-fork=1) and saved under
# fuzz/out/<target>-artifacts/; the log of each run is fuzz/out/<target>.log.
set -eu
cd "$(dirname "$0")/.."
mode="${1:-60}"
[ $# -gt 0 ] && shift
targets="${*:-package_fuzz parts_fuzz formula_fuzz mcp_line_fuzz xml_fuzz xml_scanner_fuzz output_path_fuzz}"

scripts/install-deps.sh --fuzz

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCELLVET_FUZZ=ON -DCELLVET_TESTS=OFF >/dev/null
cmake --build build/fuzz

options() {
  case "$1" in
    package_fuzz) echo "-dict=fuzz/package.dict -max_len=65536" ;;
    parts_fuzz) echo "-dict=fuzz/xml.dict -max_len=65536" ;;
    xml_fuzz | xml_scanner_fuzz) echo "-dict=fuzz/xml.dict -max_len=16384" ;;
    formula_fuzz) echo "-dict=fuzz/formula.dict -max_len=4096" ;;
    mcp_line_fuzz) echo "-dict=fuzz/mcp.dict -max_len=4096" ;;
    output_path_fuzz) echo "-dict=fuzz/output_path.dict -max_len=256" ;;
  esac
}

for target in $targets; do
  mkdir -p "fuzz/out/$target" "fuzz/out/$target-artifacts"
  if [ "$mode" = merge ]; then
    # shellcheck disable=SC2046
    "build/fuzz/fuzz/$target" -merge=1 $(options "$target") -timeout=1 -rss_limit_mb=2048 \
      "fuzz/corpus/$target" "fuzz/out/$target"
    continue
  fi
  # shellcheck disable=SC2046
  "build/fuzz/fuzz/$target" $(options "$target") -max_total_time="$mode" -timeout=1 -rss_limit_mb=2048 \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -print_final_stats=1 \
    -artifact_prefix="fuzz/out/$target-artifacts/" \
    "fuzz/out/$target" "fuzz/corpus/$target" 2>&1 | tee "fuzz/out/$target.log" | grep -E "^#|INFO: |ERROR|==|stat::" || true
done
