#!/usr/bin/env bash
# The tests that need root (ctest label root, listed in cmake/root_tests.cmake): they add Unix
# users and give files to other users (the lock directory and gates against hostile local users)
# and mount a small tmpfs in a mount namespace of their own as a full disk. Runs them in a build
# of scripts/test-suite.sh. Skips (exit 0) without root, saying so.
#
#   scripts/root-tests.sh [BUILD_DIR]      (as root; default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ "$(id -u)" -ne 0 ]; then
  echo "root tests skipped: they add Unix users and mount file systems, which needs root"
  exit 0
fi
[ -f "$build/CTestTestfile.cmake" ] || { echo "root tests: no test build in $build (run scripts/test-suite.sh first)" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 300 -L root
