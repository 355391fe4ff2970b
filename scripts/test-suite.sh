#!/usr/bin/env bash
# The unprivileged suite: builds ZEVANO with its tests and runs every test that does not need
# root. Installs nothing and needs no root; what is missing (GoogleTest, faketime, tmux, telnet,
# python3-pyte; scripts/setup.sh installs them) makes the tests that need it skip with the reason,
# and GoogleTest missing leaves only the build. The tests labelled root are scripts/root-tests.sh's.
#
#   scripts/test-suite.sh [BUILD_DIR]      (default build/; JOBS sets the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVANO_BUILD_JAMNNTPD=ON >/dev/null
cmake --build "$build" -j"$jobs"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "test suite: GoogleTest not found, only the programs were built (scripts/setup.sh installs it)"
  exit 0
fi
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 300 -LE root
echo "test suite: passed; the tests that need root are run by scripts/root-tests.sh"
