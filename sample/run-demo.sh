#!/bin/sh
# Builds ZEVANO, lays out the sample installation in ./out/sample and runs the main job there:
# `zevutil SPEICHERN` costs the sample BBS's last calls and records them; the recorded calls
# and callers are shown afterwards. Run it again to see that no call is recorded twice.
# Then `zevutil PACKEN` writes the monthly statements and the statistics (run-demo-packen.sh).
# On a terminal it ends by starting the door `zevano` for a local login (NO_DOOR=1 skips it).
#
#   sample/run-demo.sh        (BUILD_DIR selects the build directory, default build/)
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build}
out=$(pwd)/out/sample

cmake -S "$src" -B "$build" >/dev/null
cmake --build "$build" -j8 --target zevutil zevfix zevano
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

# Last, the door for a local login at the board's own keyboard (the sysop's view), when this
# runs on a terminal. It ends when "-" is typed on the cost screen.
if [ -t 0 ] && [ -t 1 ] && [ "${NO_DOOR:-0}" != 1 ]; then
  echo
  printf 'Press Enter to start the door zevano in local mode ("-" ends it) ... '
  read -r _
  node="$out/NODE1"
  mkdir -p "$node"
  "$zevfix" drop-files "$node" --user "Hans Meier|Köln|0221-4711815|0221-123456" --baud 0 \
    --login "$(date +%H:%M)" --date "$(date +%m-%d-%y)" --minutes 60
  cd "$node"
  "$build/src/door/zevano" || status=$?
  echo
  echo "zevano ended with exit code $status"
fi
exit "$status"
