#!/usr/bin/env bash
# The fuzz targets, built with clang, each run once over its corpus so that none rots
# (fuzz/smoke.sh). Needs no root. Skips (exit 0) where clang is not installed, saying so.
#
#   scripts/fuzz-smoke.sh [BUILD_DIR]      (default build-fuzz/; JOBS sets the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}

command -v clang++ >/dev/null || { echo "fuzz smoke skipped: clang missing (scripts/setup.sh installs it)"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVANO_FUZZ=ON \
  -DZEVANO_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
fuzz/smoke.sh "$build"
