#!/bin/sh
# Adds the message bases of the monthly statements to a sample installation laid out by
# make-sample.sh:
#
#   OUTDIR/RA/MESSAGES.RA        area 1 "Abrechnungen (Hudson)" in the Hudson message base,
#                                area 2 "Abrechnungen (JAM)" in the JAM base C:\RA\JAM\ABRECH
#   OUTDIR/RA/MSGBASE/MSG*.BBS   an empty Hudson message base
#   OUTDIR/RA/JAM/               the JAM base's directory (the first statement creates it)
#   OUTDIR/ZEVANO/MESSAGE.TPL    the statement template (PACKEN runs in the program directory)
#
# and sets WRITEMSG = 2 in the installation's ZEVANO.CFG, so that PACKEN writes statements.
#
#   sample/make-sample-msgbase.sh OUTDIR ZEVFIX
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=$1
zevfix=$2

"$zevfix" messages-ra "$out/RA/MESSAGES.RA" --create \
  --area "1|0|0||Abrechnungen (Hudson)" \
  --area "2|0|0x80|C:\\RA\\JAM\\ABRECH|Abrechnungen (JAM)" >/dev/null
head -c 406 /dev/zero >"$out/RA/MSGBASE/MSGINFO.BBS"
for f in MSGIDX MSGTOIDX MSGHDR MSGTXT; do : >"$out/RA/MSGBASE/$f.BBS"; done
mkdir -p "$out/RA/JAM"
cp "$here/MESSAGE.TPL" "$out/ZEVANO/MESSAGE.TPL"
printf '; die Monatsabrechnungen der Beispiel-Box gehen in die JAM-Area 2\r\nWRITEMSG = 2\r\n' \
  >>"$out/ZEVANO/ZEVANO.CFG"
