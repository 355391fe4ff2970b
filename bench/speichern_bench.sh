#!/bin/sh
# CPU cost of one `zevutil SPEICHERN` run on large installations, next to the CPU cost of
# reading the two user bases once (`cat USERS.BBS ZEVANO.USR > /dev/null`), measured side by
# side in the same run.
#
#   bench/speichern_bench.sh ZEVUTIL ZEVFIX [WORKDIR] [CALLERS...]
#
# For each CALLERS (10000 100000 1000000) lays out (once, kept in WORKDIR for later runs) a
# USERS.BBS and a ZEVANO.USR of CALLERS callers (1,000,000 are about 1 GB of USERS.BBS), a
# ZEVANO.CDB of ten times as many calls, and ten last calls spread over the user base up to its
# last caller, one of them by a caller it does not hold (a search through the whole file).
# Runs SPEICHERN five times, each on the record files as laid out (the run only appends to
# them: they are cut back to their size), with a cat before each run, and prints a table of the
# best user+system CPU of each, their ratio and SPEICHERN's peak memory (max RSS). Wall time is
# not reported: the shutdown waits for its dots by design.
set -eu

ZEVUTIL=$(realpath "$1")
ZEVFIX=$(realpath "$2")
BASE=${3:-${TMPDIR:-/tmp}/zevano-speichern-bench}
shift $(($# < 3 ? $# : 3))
[ $# -gt 0 ] || set -- 10000 100000 1000000
. "$(dirname "$0")/measure.sh"

mkdir -p "$BASE"
BASE=$(realpath "$BASE")

n() { printf 'Gen User %06d' "$1"; }

# lay_out DIR CALLERS CALLS
lay_out() {
  work=$1 users=$2 calls=$3
  ra="$work/ra" prog="$work/prog"
  stamp="$work/.layout"
  [ -f "$stamp" ] && return 0
  echo "laying out $users callers and $calls calls in $work ..."
  mkdir -p "$ra/msgbase" "$prog" "$work/run"
  "$ZEVFIX" config-ra "$ra/CONFIG.RA" --create --sysdir "$ra/" --msgdir "$ra/msgbase/" >/dev/null
  "$ZEVFIX" gen-users "$ra/msgbase/USERS.BBS" "$users" --seed 1 >/dev/null
  "$ZEVFIX" gen-cdb "$prog/ZEVANO.CDB" "$calls" --users "$users" --seed 2 >/dev/null
  "$ZEVFIX" gen-usr "$prog/ZEVANO.USR" "$users" >/dev/null
  "$ZEVFIX" lastcall "$ra/LASTCALL.BBS" --create \
    --call "$(n 1)|28800|08:00|08:12" --call "$(n 17)|14400|08:30|09:05" \
    --call "$(n $((users / 21)))|33600|09:10|09:11" --call "$(n $((users / 4)))|9600|10:00|11:30" \
    --call "$(n $((users / 2)))|28800|12:00|12:01" --call "$(n $((users / 9 * 7)))|2400|13:00|13:20" \
    --call "$(n $((users - 1)))|19200|14:00|14:45" --call "$(n "$users")|28800|15:00|15:10" \
    --call "Sysop|0|16:00|16:30" --call "Nicht Im Userfile|28800|17:00|17:15" >/dev/null
  printf '0221 Koeln\r\n' >"$prog/CITY.KST"
  printf '0211 Duesseldorf\r\n0228 Bonn\r\n' >"$prog/REGIO50.KST"
  printf '0201 Essen\r\n' >"$prog/REGIO200.KST"
  printf '0101\r\n2512\r\n' >"$prog/FEIERTAG.CTL"
  printf 'LOGLEVEL = 5\r\nZEVUTILLOG = ZEVUTIL.LOG\r\n' >"$prog/ZEVANO.CFG"
  wc -c <"$prog/ZEVANO.CDB" >"$work/.cdb-size"
  wc -c <"$prog/ZEVANO.USR" >"$work/.usr-size"
  touch "$stamp"
}

table="$BASE/.table"
: >"$table"
for users in "$@"; do
  calls=$((users * 10))
  work="$BASE/$users"
  lay_out "$work" "$users" "$calls"
  ra="$work/ra" prog="$work/prog"
  cdb_size=$(cat "$work/.cdb-size")
  usr_size=$(cat "$work/.usr-size")
  inputs="$ra/msgbase/USERS.BBS $prog/ZEVANO.USR"
  # shellcheck disable=SC2086
  cat $inputs >/dev/null  # both measured with the files in the page cache

  cats="" runs="" rss=""
  for i in 1 2 3 4 5; do
    truncate -s "$cdb_size" "$prog/ZEVANO.CDB"
    truncate -s "$usr_size" "$prog/ZEVANO.USR"
    # shellcheck disable=SC2086
    r=$(measure "$work/.time" cat $inputs)
    cats="$cats ${r% *}"
    : >"$work/run/ZEVUTIL.LOG"
    r=$(cd "$work/run" && RA="$ra" ZEVANO_DIR="$prog" measure "$work/.time" "$ZEVUTIL" SPEICHERN)
    runs="$runs ${r% *}"; rss="$rss ${r#* }"
  done
  # The run must have done its work: ten calls recorded (the local login too, without units)
  # and two new callers (the sysop and the one not in USERS.BBS).
  recorded=$(( ($(wc -c <"$prog/ZEVANO.CDB") - cdb_size) / 99 ))
  added=$(( ($(wc -c <"$prog/ZEVANO.USR") - usr_size) / 68 ))
  truncate -s "$cdb_size" "$prog/ZEVANO.CDB"
  truncate -s "$usr_size" "$prog/ZEVANO.USR"
  # shellcheck disable=SC2086
  cat_cpu=$(best $cats)
  # shellcheck disable=SC2086
  run_cpu=$(best $runs)
  # shellcheck disable=SC2086
  peak=$(most $rss)
  printf '%9s %10s %10s %10s %6s %9s %6s\n' "$users" "$calls" "$cat_cpu" "$run_cpu" \
    "$(ratio "$run_cpu" "$cat_cpu")" "$peak" "$recorded/$added" >>"$table"
  echo "$users callers: cat$cats; SPEICHERN$runs"
done

echo
echo "SPEICHERN next to cat USERS.BBS ZEVANO.USR > /dev/null (CPU user+system, best of 5; target: ratio within 2)"
printf '%9s %10s %10s %10s %6s %9s %6s\n' callers calls "cat s" "run s" ratio "peak KiB" "calls/new"
cat "$table"
