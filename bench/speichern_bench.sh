#!/bin/bash
# CPU cost of one `zevutil SPEICHERN` run on a large installation, next to the CPU cost of
# reading the user base once (`cat USERS.BBS > /dev/null`), measured in the same run.
#
#   bench/speichern_bench.sh ZEVUTIL ZEVFIX [WORKDIR] [USERS] [CALLS]
#
# Lays out (once, kept in WORKDIR for later runs) a USERS.BBS of USERS records (100000, about
# 100 MB) and a ZEVANO.CDB of CALLS records (1000000), ten last calls of which one caller is not
# in the user base (a search through the whole file), runs SPEICHERN five times on fresh
# copies of the record files and reports the best user+system CPU of each (the same for cat). Wall time is not
# reported: the shutdown waits for its dots by design.
set -eu

ZEVUTIL=$(realpath "$1")
ZEVFIX=$(realpath "$2")
WORK=${3:-${TMPDIR:-/tmp}/zevano-speichern-bench}
USERS=${4:-100000}
CALLS=${5:-1000000}

mkdir -p "$WORK/ra/msgbase" "$WORK/prog" "$WORK/run"
WORK=$(realpath "$WORK")
RA="$WORK/ra"
PROG="$WORK/prog"

stamp="$WORK/.layout-$USERS-$CALLS"
if [ ! -f "$stamp" ]; then
  echo "laying out $USERS users and $CALLS calls in $WORK ..."
  "$ZEVFIX" config-ra "$RA/CONFIG.RA" --create --sysdir "$RA/" --msgdir "$RA/msgbase/" >/dev/null
  "$ZEVFIX" gen-users "$RA/msgbase/USERS.BBS" "$USERS" --seed 1 >/dev/null
  "$ZEVFIX" gen-cdb "$PROG/ZEVANO.CDB.orig" "$CALLS" --users 5000 --seed 2 >/dev/null
  "$ZEVFIX" gen-usr "$PROG/ZEVANO.USR.orig" 5000 >/dev/null
  n() { printf 'Gen User %06d' "$1"; }
  "$ZEVFIX" lastcall "$RA/LASTCALL.BBS" --create \
    --call "$(n 1)|28800|08:00|08:12" --call "$(n 17)|14400|08:30|09:05" \
    --call "$(n 4711)|33600|09:10|09:11" --call "$(n 25000)|9600|10:00|11:30" \
    --call "$(n 50000)|28800|12:00|12:01" --call "$(n 77777)|2400|13:00|13:20" \
    --call "$(n $((USERS - 1)))|19200|14:00|14:45" --call "$(n "$USERS")|28800|15:00|15:10" \
    --call "Sysop|0|16:00|16:30" --call "Nicht Im Userfile|28800|17:00|17:15" >/dev/null
  printf '0221 Koeln\r\n' >"$PROG/CITY.KST"
  printf '0211 Duesseldorf\r\n0228 Bonn\r\n' >"$PROG/REGIO50.KST"
  printf '0201 Essen\r\n' >"$PROG/REGIO200.KST"
  printf '0101\r\n2512\r\n' >"$PROG/FEIERTAG.CTL"
  printf 'LOGLEVEL = 5\r\nZEVUTILLOG = ZEVUTIL.LOG\r\n' >"$PROG/ZEVANO.CFG"
  touch "$stamp"
fi

# User and system CPU seconds of a command: the children's times of a subshell that ran only it.
cpu() {
  ( "$@" >/dev/null 2>&1 || true; times ) | tail -1 |
    awk '{ split($1, u, "m"); split($2, s, "m"); printf "%.3f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}
best() { printf '%s\n' "$@" | sort -n | head -1; }

users_bytes=$(wc -c <"$RA/msgbase/USERS.BBS")
cat "$RA/msgbase/USERS.BBS" >/dev/null  # both measured with the file in the page cache

cats=""
for i in 1 2 3 4 5; do cats="$cats $(cpu cat "$RA/msgbase/USERS.BBS")"; done
# shellcheck disable=SC2086
cat_cpu=$(best $cats)

runs=""
for i in 1 2 3 4 5; do
  cp "$PROG/ZEVANO.CDB.orig" "$PROG/ZEVANO.CDB"
  cp "$PROG/ZEVANO.USR.orig" "$PROG/ZEVANO.USR"
  : >"$WORK/run/ZEVUTIL.LOG"
  runs="$runs $(cd "$WORK/run" && RA="$RA" ZEVANO_DIR="$PROG" cpu "$ZEVUTIL" SPEICHERN)"
done
# The run must have done its work: ten entries, nine costed (the local login too).
recorded=$(( $(wc -c <"$PROG/ZEVANO.CDB") / 99 - CALLS ))
# shellcheck disable=SC2086
speichern_cpu=$(best $runs)

echo "USERS.BBS: $USERS records ($users_bytes bytes); ZEVANO.CDB: $CALLS records"
echo "calls recorded by the run: $recorded"
echo "cat USERS.BBS > /dev/null   CPU (user+system): ${cat_cpu} s   (best of 5:$cats)"
echo "zevutil SPEICHERN           CPU (user+system): ${speichern_cpu} s   (best of 5:$runs)"
awk -v a="$speichern_cpu" -v b="$cat_cpu" 'BEGIN {
  if (b > 0) printf "ratio SPEICHERN / cat: %.2f (target: within 3)\n", a / b;
  else print "ratio: cat took no measurable CPU" }'
