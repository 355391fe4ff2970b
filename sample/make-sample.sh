#!/bin/sh
# Lays out a complete sample installation of ZEVANO beside a RemoteAccess BBS in OUTDIR:
#
#   OUTDIR/RA/             RemoteAccess system directory: CONFIG.RA, LASTCALL.BBS,
#                          LANGUAGE.RA with the English language file ENGLISH.RAL
#   OUTDIR/RA/MSGBASE/     message base directory: USERS.BBS
#   OUTDIR/ZEVANO/         program directory: ZEVANO.CFG, CITY.KST, REGIO50.KST,
#                          REGIO200.KST, FEIERTAG.CTL, empty ZEVANO.CDB, ZEVANO.USR and
#                          ZEVUTIL.LOG
#   OUTDIR/env.sh          the environment a program run needs (RA, ZEVANO_DIR, and
#                          ZEVANO_DRIVE_C: CONFIG.RA names its directories as on DOS, C:\RA\...)
#
#   sample/make-sample.sh OUTDIR [ZEVFIX]
#
# ZEVFIX is the built fixture tool (default: $ZEVFIX, else zevfix on PATH, else
# build/src/testing/zevfix of this source tree). OUTDIR is emptied first.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 OUTDIR [ZEVFIX]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
out=$1
zevfix=${2:-${ZEVFIX:-}}
if [ -z "$zevfix" ]; then
  zevfix=$(command -v zevfix || true)
  [ -n "$zevfix" ] || zevfix="$here/../build/src/testing/zevfix"
fi
if [ ! -x "$zevfix" ]; then
  echo "$0: zevfix not found ($zevfix); build it first (cmake --build build --target zevfix)" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The RemoteAccess tree; its environment goes to env.sh.
"$zevfix" tree "$out" --drive C | sed "s/^\([A-Z_]*\)=\(.*\)\$/export \1='\2'/" >"$out/env.sh"
# The sysop's status line yellow on blue, a caller's chat request blinking white on red.
"$zevfix" config-ra "$out/RA/CONFIG.RA" --name "Domstadt-Box Koeln" --address 2:2452/110.0 \
  --status-colours '14|1|31|4' >/dev/null

# One language, English, as language 1: the door's runtime reads its texts from ENGLISH.RAL.
cp "$here/ENGLISH.RAL" "$out/RA/ENGLISH.RAL"
"$zevfix" language-ra "$out/RA/LANGUAGE.RA" --language 'English|C:\RA\ENGLISH.RAL|C:\RA\TXT\' \
  >/dev/null

# Five callers of the board. Klaus Schmitz's data number has no separator: his area code
# comes from the voice number. Sysop logs in at the board's own keyboard.
"$zevfix" users "$out/RA/MSGBASE/USERS.BBS" --create \
  --user "Hans Meier|Köln|0221-4711815|0221-123456" \
  --user "Erika Mustermann|Köln-Porz|02203-55667|" \
  --user "Klaus Schmitz|Bonn|987654|0228-987654" \
  --user "Petra Lehmann|München|089-3141592|" \
  --user "Sysop|Köln|0221-999999|" >/dev/null

# The last calls, of all nodes; one goes over midnight, one is a local login.
"$zevfix" lastcall "$out/RA/LASTCALL.BBS" --create \
  --call "Erika Mustermann|14400|08:12|08:31" \
  --call "Hans Meier|28800|10:02|10:47" \
  --call "Sysop|0|12:00|12:20" \
  --call "Klaus Schmitz|9600|17:55|18:40" \
  --call "Petra Lehmann|33600|20:15|20:22" \
  --call "Hans Meier|28800|23:50|00:10" >/dev/null

for f in ZEVANO.CFG CITY.KST REGIO50.KST REGIO200.KST FEIERTAG.CTL; do
  cp "$here/$f" "$out/ZEVANO/$f"
done
# The door's display files (the sample ZEVANO.CFG places the values on them).
cp "$here"/display/*.ANS "$here"/display/*.AVT "$here"/display/*.ASC "$out/ZEVANO/"
# The record files and the log as the first run would leave them, so that it need not wait
# for the retries before creating them.
: >"$out/ZEVANO/ZEVANO.CDB"
: >"$out/ZEVANO/ZEVANO.USR"
: >"$out/ZEVANO/ZEVUTIL.LOG"

echo "sample installation in $out"
echo "environment: . $out/env.sh"

# The message bases and the template of the monthly statements.
"$here/make-sample-msgbase.sh" "$out" "$zevfix"
