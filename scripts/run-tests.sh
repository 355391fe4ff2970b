#!/usr/bin/env bash
# Every test on a fresh Debian machine, as CI runs it (as root): installs what is missing, checks
# the formatting, then runs the layers in order. Each layer is a script of its own that can be run
# alone and says when and why it skips:
#   test-suite.sh       the unprivileged suite (no root, installs nothing: a contributor's command)
#   root-tests.sh       the tests that need root: other Unix users, full disks (tmpfs mounts)
#   package-test.sh     the Debian package built, installed, used and removed (root)
#   sanitizer-suite.sh  the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz-smoke.sh       every fuzz target once over its corpus (clang)
#   gluster-soak.sh     a board on two machines sharing one GlusterFS volume (root, FUSE)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# The code reads as one hand: every C++ file as .clang-format says.
scripts/check-format.sh

scripts/test-suite.sh build
scripts/root-tests.sh build
scripts/package-test.sh
scripts/sanitizer-suite.sh build-asan
scripts/fuzz-smoke.sh build-fuzz
# It cleans up after itself; the limit keeps CI from hanging on a stuck mount.
timeout -k 60 900 scripts/gluster-soak.sh build
