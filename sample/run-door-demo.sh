#!/bin/sh
# The door from the sysop's chair: builds ZEVANO, lays out the sample installation in
# ./out/door-demo, records the sample BBS's last calls with `zevutil SPEICHERN`, and starts
# `zevano` for a local login of Hans Meier on node 1. The terminal is the board's own screen
# and keyboard (the sysop's view, the status line below); the cost screen runs until "-" is
# typed. Keys on the cost screen: h help, RETURN area code, k settings, m monthly overview.
#
#   sample/run-door-demo.sh [zevano parameters, e.g. KURZ]
#   (BUILD_DIR selects the build directory, default build/)
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build}
out=$(pwd)/out/door-demo

cmake -S "$src" -B "$build" >/dev/null
cmake --build "$build" -j8 --target zevano zevutil zevfix >/dev/null
zevano="$build/src/door/zevano"
zevutil="$build/src/util/zevutil"
zevfix="$build/src/testing/zevfix"

"$src/sample/make-sample.sh" "$out" "$zevfix" >/dev/null
. "$out/env.sh"

# A few calls in the call database, for the monthly overview ("m").
(cd "$ZEVANO_DIR" && "$zevutil" SPEICHERN >/dev/null)

# The drop files RemoteAccess leaves for the door: a local login (baud 0) just now.
node="$out/NODE1"
mkdir -p "$node"
"$zevfix" drop-files "$node" --user "Hans Meier|Köln|0221-4711815|0221-123456" --baud 0 \
  --login "$(date +%H:%M)" --date "$(date +%m-%d-%y)" --minutes 60

cd "$node"
status=0
"$zevano" "$@" || status=$?
echo
echo "zevano ended with exit code $status"
echo "the BBS log ($out/RA/RA.LOG), last lines:"
tail -n 8 "$out/RA/RA.LOG" | iconv -f CP437 -t UTF-8 2>/dev/null || tail -n 8 "$out/RA/RA.LOG"
exit "$status"
