#!/usr/bin/env bash
# Builds jamnntpd from Debian's source into OUTDIR (OUTDIR/jamnntpd), with the one fix that makes
# it read JAM bases on 64-bit Linux: its JAM library declares the 32-bit fields of the format as
# `ulong`, which is 64 bits there, so index records count 16 bytes instead of 8 (two messages
# become one) and every offset into the index is wrong. Here `ulong` and `ushort` are made the
# fixed 32- and 16-bit types they must be, and the program's printf/scanf formats follow them.
# The e2e tests read ZEVANO's JAM bases back through this build. Safe to run again; it does
# nothing once OUTDIR/jamnntpd exists. Needs the machine's Debian archives (for the source package), dpkg-dev, make
# and a C compiler.
set -euo pipefail

out=${1:?usage: build-jamnntpd.sh OUTDIR}
[ -x "$out/jamnntpd" ] && exit 0
mkdir -p "$out"
work=$(mktemp -d "$out/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Source lists of our own, made from the machine's binary ones (the same archives, for their
# sources): the machine's apt configuration stays untouched.
mkdir -p "$work/sources.d" "$work/lists/partial" "$work/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/sources.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb\( \|\t\)/deb-src\1/p' "$f" >>"$work/sources.d/from-lists.list"
done
: >>"$work/sources.d/from-lists.list"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/sources.d"
  -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root -qq)
apt-get "${apt_opts[@]}" update >/dev/null
(cd "$work" && apt-get "${apt_opts[@]}" source jamnntpd=1.3-1 >/dev/null 2>&1)

src=$(echo "$work"/jamnntpd-1.3/src)
[ -d "$src" ] || { echo "build-jamnntpd: no source unpacked" >&2; exit 1; }
sed -i 's|^typedef unsigned char  uchar;.*|&\n#include <stdint.h>\n#define ulong uint32_t\n#define ushort uint16_t|' \
  "$src/jamlib/jam.h"
grep -q '^#define ulong uint32_t' "$src/jamlib/jam.h"
sed -i 's/%\([0-9]*\)l\([udx]\)/%\1\2/g' "$src/main.c" "$src/nntpserv.c" "$src/xlat.c"
make -C "$src" linux CFLAGS="-O2 -Werror=format -Wno-error=format-overflow" >"$work/build.log" 2>&1 || {
  tail -20 "$work/build.log" >&2
  exit 1
}
cp "$src/jamnntpd" "$out/jamnntpd"
