#!/usr/bin/env bash
# Checks the formatting, builds ZEVANO and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; in between the Debian package is built,
# installed and tested.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# The code reads as one hand: every C++ file as .clang-format says.
scripts/check-format.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVANO_BUILD_JAMNNTPD=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

# The Debian package: built without GoogleTest, installed, used and removed again (as root).
scripts/package-test.sh

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZEVANO_SANITIZE=ON -DZEVANO_BUILD_JAMNNTPD=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=abort_on_error=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

# The fuzz targets, built with clang, each run once over its corpus so that none rots.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVANO_FUZZ=ON \
  -DZEVANO_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
fuzz/smoke.sh build-fuzz

# A board on two machines sharing one GlusterFS volume (as root, with FUSE; otherwise it says why
# it is skipped). It cleans up after itself; the limit keeps CI from hanging on a stuck mount.
timeout -k 60 900 scripts/gluster-soak.sh build
