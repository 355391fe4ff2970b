#!/bin/sh
# CPU and memory of one `zevutil PACKEN` run on large installations, next to the CPU cost of
# reading all of its input files once (`cat ... > /dev/null`), measured side by side in the
# same run.
#
#   bench/packen_bench.sh ZEVUTIL ZEVFIX [WORKDIR] [CALLERS...]
#
# For each CALLERS (10000 100000 1000000) lays out (once, kept in WORKDIR for later runs) a
# USERS.BBS and a ZEVANO.USR of CALLERS callers (the user base holds 500 more that USERS.BBS no
# longer knows), a ZEVANO.CDB of ten times as many calls of which about a twelfth is older than
# the holding time, and DUE callers (environment DUE, 3000) whose statement is due today. For
# each message base format (environment FORMATS, "jam hudson") runs PACKEN three times on fresh
# copies (ZEVANO.CDB's written past the file cache, as PACKEN leaves it), each after a cat of its
# inputs, and prints a table of the best user+system CPU of
# each, their ratio, the largest peak memory (max RSS) and its share of the call database, with
# the CPU of a plain copy of ZEVANO.CDB through the file cache, flushed to disk, for reference
# (PACKEN writes its purged copy past the cache where the file system allows it, which costs
# less). Wall time is not reported: the shutdown waits for its dots by design.
set -eu

ZEVUTIL=$(realpath "$1")
ZEVFIX=$(realpath "$2")
BASE=${3:-${TMPDIR:-/tmp}/zevano-packen-bench}
shift $(($# < 3 ? $# : 3))
[ $# -gt 0 ] || set -- 10000 100000 1000000
DUE=${DUE:-3000}
FORMATS=${FORMATS:-jam hudson}
TODAY='1997-12-29 10:00:00'  # the generated calls are of 1997; statement day 29
FAKETIME_LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
. "$(dirname "$0")/measure.sh"

mkdir -p "$BASE"
BASE=$(realpath "$BASE")

n() { printf 'Gen User %06d' "$1"; }

# lay_out DIR CALLERS CALLS
lay_out() {
  WORK=$1 CALLERS=$2 CALLS=$3
  RA="$WORK/ra" PROG="$WORK/prog" ORIG="$WORK/orig"
  stamp="$WORK/.layout-$DUE"
  [ -f "$stamp" ] && return 0
  echo "laying out $CALLERS callers, $CALLS calls, $DUE statements due in $WORK ..."
  mkdir -p "$RA/msgbase" "$PROG" "$WORK/run" "$ORIG"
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
}

table="$BASE/.table"
: >"$table"
for callers in "$@"; do
  calls=$((callers * 10))
  lay_out "$BASE/$callers" "$callers" "$calls"
  # The files PACKEN reads: the fresh copies of the record files each run starts from, so that
  # cat meets them in the file cache as PACKEN does.
  inputs="$RA/msgbase/USERS.BBS $PROG/ZEVANO.USR $PROG/ZEVANO.CDB $RA/MESSAGES.RA $RA/CONFIG.RA $WORK/run/MESSAGE.TPL $PROG/ZEVANO.CFG"
  cdb_bytes=$(wc -c <"$ORIG/ZEVANO.CDB")

  # For reference: one copy of the call database written through the file cache and flushed
  # to disk, as a plain program would write the filtered copy that replaces it.
  copies=""
  for i in 1 2 3; do
    r=$(measure "$WORK/.time" sh -c "cat '$ORIG/ZEVANO.CDB' >'$WORK/.copy' && sync '$WORK/.copy'")
    copies="$copies ${r% *}"
    rm -f "$WORK/.copy"
  done
  # shellcheck disable=SC2086
  copy_cpu=$(best $copies)

  for format in $FORMATS; do
    area=2
    [ "$format" = hudson ] && area=1
    printf 'LOGLEVEL = 2\r\nZEVUTILLOG = ZEVUTIL.LOG\r\nHALTEZEIT = 330\r\nWRITEMSG = %s\r\nTELEKOM = TELEKOM.ANS\r\n' \
      "$area" >"$PROG/ZEVANO.CFG"
    cats="" runs="" rss=""
    for i in 1 2 3; do
      # ZEVANO.CDB as the last PACKEN leaves it, written past the file cache (where the file
      # system allows it): a copy through the cache would leave its pages with the write's
      # bookkeeping, which the rename then frees on PACKEN's account. The cat below reads it
      # into the cache as the day's door sessions do.
      dd if="$ORIG/ZEVANO.CDB" of="$PROG/ZEVANO.CDB" bs=1M oflag=direct status=none 2>/dev/null ||
        cp "$ORIG/ZEVANO.CDB" "$PROG/"
      cp "$ORIG/ZEVANO.USR" "$PROG/"
      rm -rf "$RA/jam"; mkdir -p "$RA/jam"
      head -c 406 /dev/zero >"$RA/msgbase/MSGINFO.BBS"
      for f in MSGIDX MSGTOIDX MSGHDR MSGTXT; do : >"$RA/msgbase/$f.BBS"; done
      : >"$WORK/run/ZEVUTIL.LOG"
      # shellcheck disable=SC2086
      cat $inputs >/dev/null  # everything measured with the files in the page cache
      # Both under the same clock preload, so that its start-up is on both sides.
      # shellcheck disable=SC2086
      r=$(FAKETIME="@$TODAY" LD_PRELOAD="$FAKETIME_LIB" measure "$WORK/.time" cat $inputs)
      cats="$cats ${r% *}"
      r=$(cd "$WORK/run" && RA="$RA" ZEVANO_DIR="$PROG" FAKETIME="@$TODAY" \
          LD_PRELOAD="$FAKETIME_LIB" measure "$WORK/.time" "$ZEVUTIL" PACKEN)
      runs="$runs ${r% *}"; rss="$rss ${r#* }"
    done
    # shellcheck disable=SC2086
    cat_cpu=$(best $cats)
    # shellcheck disable=SC2086
    run_cpu=$(best $runs)
    # shellcheck disable=SC2086
    peak=$(most $rss)
    kept=$(( $(wc -c <"$PROG/ZEVANO.CDB") / 99 ))
    posted=$(grep -a 'Abrechnungen erstellt' "$WORK/run/ZEVUTIL.LOG" | tail -1 | sed 's/.*  //; s/ .*//')
    removed=$(grep -a 'User aus ZeVaNo-Database geloescht' "$WORK/run/ZEVUTIL.LOG" | tail -1 | sed 's/.*  //; s/ .*//')
    printf '%9s %10s %-6s %8s %8s %6s %8s %9s %6s %10s\n' "$callers" "$calls" "$format" \
      "$cat_cpu" "$run_cpu" "$(ratio "$run_cpu" "$cat_cpu")" "$copy_cpu" "$peak" \
      "$(awk -v m="$peak" -v c="$cdb_bytes" 'BEGIN { printf "%.2f", m * 1024 / c }')" \
      "$removed/$kept/$posted" >>"$table"
    echo "$callers callers, $format: cat$cats; PACKEN$runs; copy$copies"
  done
done

echo
echo "PACKEN next to cat of its inputs > /dev/null (CPU user+system, best of 3; target: ratio within 4;"
echo "copy: cat of ZEVANO.CDB to a file and sync; mem: peak memory / call database, within 2)"
printf '%9s %10s %-6s %8s %8s %6s %8s %9s %6s %10s\n' callers calls format "cat s" "run s" ratio \
  "copy s" "peak KiB" mem "removed/kept/posted"
cat "$table"
