#!/bin/sh
# Builds ZEVANO, lays out the sample installation in ./out/sample and runs the main job there:
# `zevutil SPEICHERN` costs the sample BBS's last calls and records them; the recorded calls
# and callers are shown afterwards. Run it again to see that no call is recorded twice.
# Then `zevutil PACKEN` writes the monthly statements and the statistics (run-demo-packen.sh).
#
#   sample/run-demo.sh        (BUILD_DIR selects the build directory, default build/)
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build}
out=$(pwd)/out/sample

cmake -S "$src" -B "$build" >/dev/null
cmake --build "$build" -j8 --target zevutil zevfix
zevutil="$build/src/util/zevutil"
zevfix="$build/src/testing/zevfix"

if [ ! -f "$out/env.sh" ] || [ "${FRESH:-0}" = 1 ]; then
  "$src/sample/make-sample.sh" "$out" "$zevfix"
fi
. "$out/env.sh"

# The log (ZEVUTILLOG = ZEVUTIL.LOG) lies in the current directory: the program directory.
cd "$ZEVANO_DIR"
status=0
"$zevutil" SPEICHERN || status=$?
echo
echo "exit code: $status"
echo
echo "Recorded calls (ZEVANO.CDB):"
"$zevfix" dump-cdb "$ZEVANO_DIR/ZEVANO.CDB"
echo
echo "Callers (ZEVANO.USR):"
"$zevfix" dump-usr "$ZEVANO_DIR/ZEVANO.USR"
echo
echo "Log (${ZEVANO_DIR}ZEVUTIL.LOG), last lines:"
tail -n 12 "${ZEVANO_DIR}ZEVUTIL.LOG"
echo
"$src/sample/run-demo-packen.sh" "$zevutil" || status=$?
exit "$status"
