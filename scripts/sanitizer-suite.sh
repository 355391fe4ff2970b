#!/usr/bin/env bash
# The whole suite once more in a build with AddressSanitizer and UndefinedBehaviorSanitizer (a
# report fails the test). Needs no root; without it the tests labelled root skip, saying why.
#
#   scripts/sanitizer-suite.sh [BUILD_DIR]      (default build-asan/; JOBS sets the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZEVANO_SANITIZE=ON -DZEVANO_BUILD_JAMNNTPD=ON >/dev/null
cmake --build "$build" -j"$jobs"
ASAN_OPTIONS=abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 600
