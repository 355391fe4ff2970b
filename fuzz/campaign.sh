#!/usr/bin/env bash
# Runs every fuzz target (or those named) for a while, several at once, each from its corpus in
# fuzz/corpus/<target>/ and with its options from fuzz/options/<target>.options, and prints a
# table: target, executions, executions per second, coverage, findings.
#
#   fuzz/campaign.sh [-b build-fuzz] [-t seconds] [-j parallel] [-o outdir] [target...]
#
# Findings (crash-*, leak-*, timeout-*, oom-* files) are kept in <outdir>/<target>/; new inputs
# go to <outdir>/<target>/corpus, never into the repository's corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build-fuzz"
seconds=120
parallel=8
out=""
while getopts "b:t:j:o:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    o) out=$OPTARG ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/zevano-campaign-XXXXXX")
mkdir -p "$out"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do
    [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "campaign: no targets in $build/fuzz" >&2; exit 1; }

# The options of one target as libFuzzer flags (the [libfuzzer] section of its options file).
options() {
  local file="$here/options/$1.options"
  [ -f "$file" ] || return 0
  sed -n '/^\[libfuzzer\]/,/^\[/{/^[a-z_]* *=/{s/ *= */=/;s/^/-/;p}}' "$file"
}

run_one() {
  local t=$1 dir="$out/$1"
  mkdir -p "$dir/corpus"
  local seeds=()
  [ -d "$here/corpus/$t" ] && seeds+=("$here/corpus/$t")
  # shellcheck disable=SC2046
  (cd "$dir" && ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 \
    "$build/fuzz/fuzz_$t" $(options "$t") -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$dir/" "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1) || true
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

printf '%-22s %12s %9s %8s %9s\n' target executions exec/s coverage findings
status=0
for t in "${targets[@]}"; do
  log="$out/$t/log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //')
  findings=$(find "$out/$t" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' \
    -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
  # A run that stopped without leaving an input behind still failed.
  if [ "$findings" -eq 0 ] && grep -q '^==[0-9]*==ERROR\|^SUMMARY: \|runtime error:' "$log"; then
    findings=1
  fi
  [ "$findings" -eq 0 ] || status=1
  printf '%-22s %12s %9s %8s %9s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "$findings"
done
echo "logs and findings: $out"
exit $status
