#!/usr/bin/env bash
# Runs every fuzz target once over its corpus (fuzz/corpus/<target>/; a few generated inputs
# where it has none): a crash, a sanitizer report or a target that no longer runs fails.
#   fuzz/smoke.sh [build-fuzz]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-fuzz}
failed=0
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  t=$(basename "$f" | sed 's/^fuzz_//')
  if [ -d "$here/corpus/$t" ]; then args=(-runs=0 "$here/corpus/$t"); else args=(-runs=2000 -seed=1); fi
  if ASAN_OPTIONS=abort_on_error=0 "$f" "${args[@]}" >"$build/fuzz/smoke-$t.log" 2>&1; then
    echo "fuzz smoke: $t ok"
  else
    echo "fuzz smoke: $t FAILED (see $build/fuzz/smoke-$t.log)"
    tail -20 "$build/fuzz/smoke-$t.log"
    failed=1
  fi
done
exit $failed
