#!/bin/sh
# The door as a telnet caller meets it: builds ZEVANO, lays out the sample installation in
# ./out/telnet-demo, records the sample BBS's last calls with `zevutil SPEICHERN`, and starts
# the host program `zevhost` on 127.0.0.1. Then, in another terminal,
#
#   telnet localhost 2323
#
# asks for a name, writes door32.sys into out/telnet-demo/nodes/NODEn and starts `zevano`
# there on the caller's socket, as a Linux BBS does. Several callers at once get nodes 1, 2,
# ... Ctrl-C (or SIGTERM) ends the host and every door still running. The door finds out
# each caller's character set (a UTF-8 terminal or a code page 437 one) by itself
# (ZEVANO_CHARSET=auto); set ZEVANO_CHARSET=cp437 or utf-8 to choose one for every caller.
#
#   sample/run-telnet-demo.sh [PORT [zevano parameters, e.g. KURZ]]
#   (BUILD_DIR selects the build directory, default build/)
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$src/build}
out=$(pwd)/out/telnet-demo
port=${1:-2323}
[ $# -eq 0 ] || shift

cmake -S "$src" -B "$build" >/dev/null
cmake --build "$build" -j8 --target zevano zevutil zevfix zevhost >/dev/null
zevutil="$build/src/util/zevutil"
zevfix="$build/src/testing/zevfix"

"$src/sample/make-sample.sh" "$out" "$zevfix" >/dev/null
. "$out/env.sh"
(cd "$ZEVANO_DIR" && "$zevutil" SPEICHERN >/dev/null)

echo "sample installation in $out; call the door with: telnet localhost $port"
exec "$build/src/host/zevhost" --port "$port" --dir "$out/nodes" \
  --door "$build/src/door/zevano" -- "$@"
