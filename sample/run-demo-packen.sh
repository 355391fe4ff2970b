#!/bin/sh
# The daily job on the sample installation: `zevutil PACKEN` maintains the databases, writes
# the monthly statements into the JAM area and the statistics screen TELEKOM.ANS; both are
# shown afterwards. Statements come due on each caller's statement day (a new caller's is the
# 1st); on other days PACKEN runs as on the 1st of next month (through faketime, when it is
# installed), so that the statements of the sample's callers are written.
#
#   sample/run-demo-packen.sh ZEVUTIL   (in the program directory, with OUTDIR/env.sh sourced)
set -eu

zevutil=$1
status=0
if [ "$(date +%d)" != 01 ] && command -v faketime >/dev/null 2>&1; then
  first=$(date -d "$(date +%Y-%m-01) +1 month" +%Y-%m-01)
  echo "PACKEN as on $first 06:00 (faketime), the statement day of new callers:"
  faketime "$first 06:00:00" "$zevutil" PACKEN || status=$?
else
  "$zevutil" PACKEN || status=$?
fi
echo
echo "exit code: $status"

shown() { iconv -f CP437 -t UTF-8 2>/dev/null || cat; }
jdt="${ZEVANO_DRIVE_C:-}/RA/JAM/ABRECH.jdt"
if [ -f "$jdt" ]; then
  echo
  echo "The statements in the JAM base ($jdt):"
  tr -d '\n\001' <"$jdt" | tr '\r' '\n' | shown
fi
if [ -f TELEKOM.ANS ]; then
  echo
  echo "The statistics screen (TELEKOM.ANS):"
  shown <TELEKOM.ANS
fi
exit "$status"
