#!/usr/bin/env bash
# The Debian package as a new sysop meets it: builds the programs without GoogleTest, makes the
# .deb with cpack, installs it with dpkg, lays out a board with zevano-newboard, runs
# zevutil SPEICHERN and PACKEN there, the shipped cron line as cron runs it, the systemd units
# through systemd-analyze, and one door session on a terminal (tmux) from /usr/bin,
# then removes the package and checks that nothing of it is left in /usr.
#
#   scripts/package-test.sh        (as root; BUILD_DIR selects the build directory, default
#                                   build-pkg/; it leaves the .deb there)
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
build=${BUILD_DIR:-$src/build-pkg}

if [ "$(id -u)" -ne 0 ]; then
  echo "package test skipped: installing a package needs root"
  exit 0
fi
fail() {
  echo "package test FAILED: $*" >&2
  exit 1
}
for tool in dpkg dpkg-shlibdeps file tmux; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool missing (scripts/setup.sh installs it)"
done
# Never take over or remove a sysop's installation.
if dpkg-query -W -f='${Status}' zevano 2>/dev/null | grep -q installed; then
  fail "a zevano package is installed already; remove it first"
fi
for p in /usr/bin/zevano /usr/bin/zevutil /usr/bin/zevano-newboard /usr/bin/zevano-door \
         /usr/bin/zevhost /usr/share/zevano /usr/share/doc/zevano; do
  [ ! -e "$p" ] || fail "$p exists already (an installation not made by the package?)"
done

echo "== package test: building the package"
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$build/package-test-configure.log" 2>&1 ||
  { cat "$build/package-test-configure.log"; fail "configure without GoogleTest"; }
grep -q "GoogleTest not found" "$build/package-test-configure.log" || fail "GoogleTest was not left out"
cmake --build "$build" -j"$(nproc)" >"$build/package-test-build.log" 2>&1 ||
  { tail -n 40 "$build/package-test-build.log"; fail "build without GoogleTest"; }
! grep -q "warning:" "$build/package-test-build.log" ||
  { grep -A3 "warning:" "$build/package-test-build.log"; fail "warnings in the build"; }
rm -f "$build"/zevano_*.deb
(cd "$build" && cpack -G DEB >"$build/package-test-cpack.log" 2>&1) || { cat "$build/package-test-cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$build"/zevano_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no dependencies declared: $(dpkg-deb -f "$deb" Depends)"
zevfix=$build/src/testing/zevfix

work=$(mktemp -d)
tmux_sock=$work/tmux.sock
installed=0
cleanup() {
  tmux -S "$tmux_sock" kill-server 2>/dev/null || true
  if [ "$installed" = 1 ]; then dpkg -P zevano >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The paths of the package, and which of them (shared directories) were there before it.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/*$' >"$work/paths"
while read -r p; do [ ! -e "$p" ] || echo "$p"; done <"$work/paths" >"$work/there-before"

echo "== package test: dpkg -i $(basename "$deb")"
installed=1
dpkg -i "$deb" >/dev/null
for p in /usr/bin/zevano /usr/bin/zevutil /usr/bin/zevano-newboard /usr/bin/zevano-door \
         /usr/bin/zevhost /usr/share/man/man1/zevhost.1 /usr/share/zevano/ZEVANO.CFG \
         /usr/share/man/man1/zevano-newboard.1 /usr/share/doc/zevano/copyright \
         /usr/share/doc/zevano/examples/zevano-packen.timer; do
  [ -e "$p" ] || fail "$p not installed"
done

# A RemoteAccess tree with callers and their last calls (the sample BBS); its program
# directory is replaced by one from the package.
echo "== package test: a board from zevano-newboard"
"$src/sample/make-sample.sh" "$work/bbs" "$zevfix" >/dev/null
prog=$work/bbs/ZEVANO
drive_c=$work/bbs
cp "$prog/ZEVANO.CFG" "$work/cfg-before"
status=0
zevano-newboard "$prog" "$work/bbs/RA" >"$work/refused" 2>&1 || status=$?
[ "$status" = 1 ] || fail "zevano-newboard on an existing board: exit $status, not 1"
cmp -s "$prog/ZEVANO.CFG" "$work/cfg-before" || fail "zevano-newboard changed an existing board"
rm -rf "$prog"
zevano-newboard "$prog" "$work/bbs/RA" >"$work/newboard" || fail "zevano-newboard $prog"
grep -q "ZEVANO.CFG" "$work/newboard" || fail "zevano-newboard does not say what to edit"
for f in ZEVANO.CFG CITY.KST REGIO50.KST REGIO200.KST FEIERTAG.CTL MESSAGE.TPL ZEVANO.ANS \
         ZEVANO.CDB ZEVANO.USR ZEVANO.LOG ENGLISH.RAL zevano.env; do
  [ -f "$prog/$f" ] || fail "zevano-newboard left out $f"
done
[ -d "$prog/msgs" ] || fail "zevano-newboard left out msgs/, the folder JAMBASE = msgs/ZEVANO needs"
grep -qx "ZEVANO_DIR=$prog/" "$prog/zevano.env" || fail "zevano.env: $(cat "$prog/zevano.env")"
grep -qx "TZ=Europe/Berlin" "$prog/zevano.env" || fail "zevano.env has no TZ: $(cat "$prog/zevano.env")"
grep -q "SPEICHERN" "$work/newboard" || fail "a RemoteAccess board is not told to run SPEICHERN"
# The sysop's edit: the sample's CONFIG.RA names its directories as on DOS (C:\RA\...).
echo "ZEVANO_DRIVE_C=$drive_c" >>"$prog/zevano.env"

# Both programs with nothing but the board's zevano.env, as cron and systemd run them.
board() {
  (cd "$prog" && env -i PATH=/usr/bin:/bin sh -c 'set -a && . ./zevano.env && set +a && exec "$@"' sh "$@")
}
echo "== package test: zevutil SPEICHERN, PACKEN"
board /usr/bin/zevutil SPEICHERN >"$work/speichern" 2>&1 ||
  { cat "$work/speichern"; fail "zevutil SPEICHERN"; }
size=$(stat -c %s "$prog/ZEVANO.CDB")
[ "$size" -gt 0 ] && [ $((size % 99)) = 0 ] || fail "ZEVANO.CDB after SPEICHERN: $size bytes"
board /usr/bin/zevutil PACKEN >"$work/packen" 2>&1 || { cat "$work/packen"; fail "zevutil PACKEN"; }
[ -s "$prog/TELEKOM.ANS" ] || fail "PACKEN wrote no statistics screen"
grep -q "PACKEN" "$prog/ZEVUTIL.LOG" || fail "PACKEN is not in ZEVUTIL.LOG"
# The shipped cron line as cron runs it (sh -c, cron's few variables, standard output and
# error both mailed): nothing mailed from a healthy board, the error from a broken one.
echo "== package test: the shipped cron line and systemd units"
cron_command=$(grep -v '^#' /usr/share/doc/zevano/examples/crontab | grep . | tail -n 1 |
  sed -E 's/^([^ ]+ +){6}//; s|/srv/zevano|'"$prog"'|g')
cron() {
  (cd / && env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME="$work" LOGNAME=root /bin/sh -c "$cron_command") >"$work/mailed" 2>&1
}
cron || fail "the cron line on a healthy board: exit $?; $(cat "$work/mailed")"
[ ! -s "$work/mailed" ] || fail "the cron line mailed from a healthy board: $(cat "$work/mailed")"
mv "$prog/ZEVANO.CFG" "$work/ZEVANO.CFG"
status=0
cron || status=$?
mv "$work/ZEVANO.CFG" "$prog/ZEVANO.CFG"
[ "$status" = 255 ] || fail "the cron line on a broken board: exit $status, not 255"
grep -q "^zevutil: Error: Datei $prog/ZEVANO.CFG kann nicht geoeffnet werden" "$work/mailed" ||
  fail "the cron line did not mail the error: $(cat "$work/mailed")"
# systemd is not running here: the units are checked by systemd-analyze, with the board's paths.
if command -v systemd-analyze >/dev/null 2>&1; then
  sed "s|/srv/zevano|$prog|g; s|^User=.*|User=root|; s|^Group=.*|Group=root|" \
    /usr/share/doc/zevano/examples/zevano-packen.service >"$work/zevano-packen.service"
  cp /usr/share/doc/zevano/examples/zevano-packen.timer "$work/"
  systemd-analyze verify "$work/zevano-packen.service" "$work/zevano-packen.timer" >"$work/verify" 2>&1 ||
    fail "systemd-analyze verify: $(cat "$work/verify")"
fi

# Without ZEVANO_DIR the installed utility looks in /usr/bin and stops: it creates nothing there.
status=0
(cd "$prog" && env -u ZEVANO_DIR RA="$work/bbs/RA" ZEVANO_DRIVE_C="$drive_c" NO_COLOR=1 \
  /usr/bin/zevutil SPEICHERN >/dev/null 2>&1) || status=$?
[ "$status" = 255 ] || fail "zevutil without ZEVANO_DIR: exit $status, not 255"

# The door for a local login at the board's keyboard, started by the installed wrapper.
echo "== package test: a door session"
node=$work/bbs/NODE1
mkdir -p "$node"
"$zevfix" drop-files "$node" --user "Hans Meier|Köln|0221-4711815|0221-123456" --baud 0 \
  --login "$(date +%H:%M)" --date "$(date +%m-%d-%y)" --minutes 60 >/dev/null
tmux -S "$tmux_sock" -f /dev/null new-session -d -x 80 -y 25 -s door \
  "/usr/bin/zevano-door -e '$prog/zevano.env' '$node'; echo \$? >'$work/door-rc'; sleep 60"
screen=
for _ in $(seq 1 200); do
  screen=$(tmux -S "$tmux_sock" capture-pane -p -t door 2>/dev/null || true)
  case $screen in *Tarifzone*) break ;; esac
  sleep 0.1
done
case $screen in *Tarifzone*) ;; *) echo "$screen"; fail "the door's cost screen did not come" ;; esac
tmux -S "$tmux_sock" send-keys -t door -
for _ in $(seq 1 200); do
  [ -s "$work/door-rc" ] && break
  sleep 0.1
done
[ "$(cat "$work/door-rc" 2>/dev/null)" = 0 ] ||
  { tmux -S "$tmux_sock" capture-pane -p -t door; fail "the door did not end with exit code 0"; }
grep -q "ZEVANO V" "$work/bbs/RA/RA.LOG" || fail "the door wrote nothing to the BBS's log"

echo "== package test: dpkg -P zevano"
dpkg -P zevano >/dev/null
installed=0
left=$(while read -r p; do
  if [ -e "$p" ] && ! grep -qxF "$p" "$work/there-before"; then echo "$p"; fi
done <"$work/paths")
[ -z "$left" ] || fail "left in /usr after removal: $left"
echo "package test passed: $(basename "$deb")"
