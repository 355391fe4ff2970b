#!/bin/sh
# CPU and memory of one `zevutil PACKEN` run on a large installation, next to the CPU cost of
# reading all of its input files once (`cat ... > /dev/null`), measured in the same run.
#
#   bench/packen_bench.sh ZEVUTIL ZEVFIX [WORKDIR] [CALLERS] [CALLS] [DUE] [FORMAT]
#
# Lays out (once, kept in WORKDIR for later runs) a USERS.BBS and a ZEVANO.USR of CALLERS
# callers (100000; the user base holds 500 more that USERS.BBS no longer knows), a ZEVANO.CDB
# of CALLS calls (1000000) of which about a twelfth is older than the holding time, and DUE
# callers (3000) whose statement is due today; statements go to a JAM area (FORMAT jam) or
# the Hudson base (FORMAT hudson). Runs PACKEN three times on fresh copies and reports the best
# user+system CPU and the largest peak memory (max RSS). Wall time is not reported: the
# shutdown waits for its dots by design.
set -eu

ZEVUTIL=$(realpath "$1")
ZEVFIX=$(realpath "$2")
WORK=${3:-${TMPDIR:-/tmp}/zevano-packen-bench}
CALLERS=${4:-100000}
CALLS=${5:-1000000}
DUE=${6:-3000}
FORMAT=${7:-jam}
TODAY='1997-12-29 10:00:00'  # the generated calls are of 1997; statement day 29

mkdir -p "$WORK/ra/msgbase" "$WORK/prog" "$WORK/run" "$WORK/orig"
WORK=$(realpath "$WORK")
RA="$WORK/ra"
PROG="$WORK/prog"
ORIG="$WORK/orig"

n() { printf 'Gen User %06d' "$1"; }

stamp="$WORK/.layout-$CALLERS-$CALLS-$DUE"
if [ ! -f "$stamp" ]; then
  echo "laying out $CALLERS callers, $CALLS calls, $DUE statements due in $WORK ..."
  "$ZEVFIX" config-ra "$RA/CONFIG.RA" --create --sysdir "$RA/" --msgdir "$RA/msgbase/" \
    --name "ZEVANO Benchbox" --address 2:240/5.0 >/dev/null
  "$ZEVFIX" gen-users "$RA/msgbase/USERS.BBS" "$CALLERS" --seed 1 >/dev/null
  "$ZEVFIX" gen-cdb "$ORIG/ZEVANO.CDB" "$CALLS" --users "$CALLERS" --seed 2 >/dev/null
  # Callers 1 .. CALLERS-DUE with statement day 1, the last DUE ones with day 29 (today),
  # then 500 callers RemoteAccess no longer knows.
  "$ZEVFIX" gen-usr "$ORIG/ZEVANO.USR" $((CALLERS - DUE)) >/dev/null
  i=$((CALLERS - DUE + 1)); args=""
  while [ "$i" -le "$CALLERS" ]; do
    args="$args --caller '$(n "$i")|0221|01.12.97|29'"
    i=$((i + 1))
  done
  i=1
  while [ "$i" -le 500 ]; do
    args="$args --caller 'Weg User $i|0221|01.12.97|1'"
    i=$((i + 1))
  done
  eval "\"$ZEVFIX\" usr \"$ORIG/ZEVANO.USR\" $args" >/dev/null
  "$ZEVFIX" messages-ra "$RA/MESSAGES.RA" --create --area "1|0|0||Lokal" \
    --area "2|0|0x80|$RA/jam/STATEMNT|Abrechnungen" >/dev/null
  mkdir -p "$RA/jam"
  printf '0221 Koeln\r\n' >"$PROG/CITY.KST"
  printf '0211 Duesseldorf\r\n' >"$PROG/REGIO50.KST"
  printf '0201 Essen\r\n' >"$PROG/REGIO200.KST"
  printf '0101\r\n2512\r\n' >"$PROG/FEIERTAG.CTL"
  {
    printf 'Hallo %%VORNAME%%,\r\n\r\n'
    printf 'hier sind deine Anrufe bei %%BOXNAME%% vom %%VON%% bis %%BIS%%:\r\n'
    printf '%%ABRECHNUNG%%\r\n'
    printf 'Gruss, %%ABSENDER%%\r\n'
  } >"$WORK/run/MESSAGE.TPL"
  touch "$stamp"
fi

area=2
[ "$FORMAT" = hudson ] && area=1
printf 'LOGLEVEL = 2\r\nZEVUTILLOG = ZEVUTIL.LOG\r\nHALTEZEIT = 330\r\nWRITEMSG = %s\r\nTELEKOM = TELEKOM.ANS\r\n' \
  "$area" >"$PROG/ZEVANO.CFG"

inputs="$RA/msgbase/USERS.BBS $ORIG/ZEVANO.USR $ORIG/ZEVANO.CDB $RA/MESSAGES.RA $RA/CONFIG.RA $WORK/run/MESSAGE.TPL $PROG/ZEVANO.CFG"
# shellcheck disable=SC2086
cat $inputs >/dev/null  # everything measured with the files in the page cache

# user+system CPU seconds and max RSS (KiB) of a command, from GNU time; its output is thrown
# away (cat writes to /dev/null, as it reads only). GNU time cuts user and system time to 10 ms
# each, which for cat's few hundredths is an error of up to half: where python3 is at hand the
# CPU time is taken to the microsecond from the process's resource usage instead (GNU time
# still runs in between for the peak memory, and adds about a millisecond to either figure).
measure() {
  if command -v python3 >/dev/null 2>&1; then
    cpu=$(python3 -c '
import os, sys
pid = os.fork()
if pid == 0:
    null = os.open(os.devnull, os.O_WRONLY)
    os.dup2(null, 1)
    os.dup2(null, 2)
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
_, _, usage = os.wait4(pid, 0)
print("%.4f" % (usage.ru_utime + usage.ru_stime))' /usr/bin/time -f '%M' -o "$WORK/.time" "$@" 2>/dev/null) || true
    printf '%s %s' "$cpu" "$(tail -1 "$WORK/.time")"
  else
    /usr/bin/time -f '%U %S %M' -o "$WORK/.time" "$@" >/dev/null 2>&1 || true
    awk '{ printf "%.3f %d", $1 + $2, $3 }' "$WORK/.time"
  fi
}
best() { printf '%s\n' "$@" | sort -n | head -1; }
most() { printf '%s\n' "$@" | sort -n | tail -1; }

cats=""
for i in 1 2 3; do
  # shellcheck disable=SC2086
  cats="$cats $(measure cat $inputs | cut -d' ' -f1)"
done
# shellcheck disable=SC2086
cat_cpu=$(best $cats)

# What the maintenance cannot do without: writing one copy of the call database and flushing
# it to disk (the filtered copy that replaces it), for reference.
copies=""
for i in 1 2 3; do
  copies="$copies $(measure sh -c "cat '$ORIG/ZEVANO.CDB' >'$WORK/.copy' && sync '$WORK/.copy'" | cut -d' ' -f1)"
  rm -f "$WORK/.copy"
done
# shellcheck disable=SC2086
copy_cpu=$(best $copies)

runs=""; rss=""
for i in 1 2 3; do
  cp "$ORIG/ZEVANO.CDB" "$ORIG/ZEVANO.USR" "$PROG/"
  rm -rf "$RA/jam"; mkdir -p "$RA/jam"
  head -c 406 /dev/zero >"$RA/msgbase/MSGINFO.BBS"
  for f in MSGIDX MSGTOIDX MSGHDR MSGTXT; do : >"$RA/msgbase/$f.BBS"; done
  : >"$WORK/run/ZEVUTIL.LOG"
  r=$(cd "$WORK/run" && RA="$RA" ZEVANO_DIR="$PROG" FAKETIME="@$TODAY" \
      LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 measure "$ZEVUTIL" PACKEN)
  runs="$runs ${r% *}"; rss="$rss ${r#* }"
done
# shellcheck disable=SC2086
packen_cpu=$(best $runs)
# shellcheck disable=SC2086
packen_rss=$(most $rss)

cdb_bytes=$(wc -c <"$ORIG/ZEVANO.CDB")
kept=$(( $(wc -c <"$PROG/ZEVANO.CDB") / 99 ))
posted=$(grep -a 'Abrechnungen erstellt' "$WORK/run/ZEVUTIL.LOG" | tail -1 | sed 's/.*  //')
removed=$(grep -a 'User aus ZeVaNo-Database geloescht' "$WORK/run/ZEVUTIL.LOG" | tail -1 | sed 's/.*  //')

echo "USERS.BBS: $CALLERS records; ZEVANO.USR: $((CALLERS + 500)) records; ZEVANO.CDB: $CALLS records ($cdb_bytes bytes)"
echo "the run: $removed; calls kept: $kept; $posted ($FORMAT)"
echo "cat of all input files        CPU (user+system): ${cat_cpu} s   (best of 3:$cats)"
echo "copy of ZEVANO.CDB + sync      CPU (user+system): ${copy_cpu} s   (best of 3:$copies)"
echo "zevutil PACKEN                CPU (user+system): ${packen_cpu} s   (best of 3:$runs)"
echo "zevutil PACKEN                peak memory (max RSS): ${packen_rss} KiB   (call database: $((cdb_bytes / 1024)) KiB)"
awk -v a="$packen_cpu" -v b="$cat_cpu" -v f="$copy_cpu" -v m="$packen_rss" -v c="$cdb_bytes" 'BEGIN {
  if (b > 0) printf "ratio PACKEN / cat: %.2f (target: within 5)\n", a / b;
  if (b > 0) printf "ratio (cat + copy of ZEVANO.CDB) / cat: %.2f, the floor of any run that drops a call\n", (b + f) / b;
  else print "ratio: cat took no measurable CPU";
  printf "peak memory / call database: %.2f (target: within 2)\n", m * 1024 / c }'
