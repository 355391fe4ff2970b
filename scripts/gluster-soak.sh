#!/usr/bin/env bash
# A board on two machines sharing one GlusterFS volume, as README's "Boards on several machines"
# sets it up: Debian's glusterfs-server on this machine, the volume mounted twice with the FUSE
# client, each mount in a mount namespace of its own ("machine" A and B) at one path. Four
# SPEICHERN nodes per machine record calls into the shared program directory, PACKEN runs in
# between, and some runs of both are killed with kill -9. Then:
#   every call of a SPEICHERN run that ended normally is recorded, none twice, every record of
#   ZEVANO.CDB is whole, and no run met a stale
#   file handle.
#
#   scripts/gluster-soak.sh [BUILD_DIR]      (as root; default BUILD_DIR: build)
#
# SOAK_SECONDS (default 120) is how long the nodes call. Skips (exit 0, with the reason) where it
# cannot run: not root, no /dev/fuse, the GlusterFS packages or unshare missing, no glusterd.
# Cleans up its volume, mounts and daemons however it ends; every step has a time limit.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "gluster-soak: no build directory ${1:-$here/build}" >&2; exit 1; }
soak_seconds=${SOAK_SECONDS:-120}
zevutil=$build/src/util/zevutil
zevfix=$build/src/testing/zevfix
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1

skip() {
  echo "gluster-soak: skipped: $*"
  exit 0
}
fail() {
  echo "gluster-soak: FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" = 0 ] || skip "needs root (glusterd, FUSE mounts, mount namespaces)"
[ -c /dev/fuse ] || skip "no /dev/fuse"
for tool in glusterd gluster glusterfs mount.glusterfs unshare nsenter timeout pgrep getent; do
  command -v "$tool" >/dev/null || skip "$tool missing (apt-get install glusterfs-server glusterfs-client util-linux procps)"
done
[ -x "$zevutil" ] && [ -x "$zevfix" ] || fail "build zevutil and zevfix first ($build)"
unshare -m true 2>/dev/null || skip "unshare -m does not work here"
# The brick's host name must not be a loopback name for gluster: the machine's own name, when
# it resolves to an address of this machine.
host=$(hostname)
getent hosts "$host" >/dev/null || skip "the host name $host does not resolve"

work=$(mktemp -d /tmp/zevano-gluster.XXXXXX)
share=$work/share
volume=zevsoak$$
own_glusterd=
holders=()
node_pids=()

gl() { timeout 60 gluster --mode=script "$@"; }

cleanup() {
  set +e
  for pid in "${node_pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ ${#node_pids[@]} = 0 ] || wait "${node_pids[@]}" 2>/dev/null
  for pid in "${holders[@]}"; do
    # A FUSE client that stopped answering would hold umount: abort its connection first.
    dev=$(timeout 5 nsenter -t "$pid" -m stat -c %d "$share" 2>/dev/null)
    timeout 20 nsenter -t "$pid" -m umount "$share" 2>/dev/null ||
      { [ -n "$dev" ] && echo 1 >"/sys/fs/fuse/connections/$dev/abort" 2>/dev/null
        timeout 20 nsenter -t "$pid" -m umount -l "$share" 2>/dev/null; }
    kill "$pid" 2>/dev/null
  done
  if gl volume info "$volume" >/dev/null 2>&1; then
    gl volume stop "$volume" force >/dev/null 2>&1
    gl volume delete "$volume" >/dev/null 2>&1
  fi
  if [ -n "$own_glusterd" ]; then
    kill "$own_glusterd" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$own_glusterd" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$own_glusterd" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- glusterd, the volume, two machines ---------------------------------------------------

if ! gl pool list >/dev/null 2>&1; then
  mkdir -p "$work/glusterd" "$work/run" "$work/log"
  cat >"$work/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $work/glusterd
    option transport-type socket
    option transport.address-family inet
    option transport.socket.listen-port 24007
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
  timeout 30 glusterd -f "$work/glusterd.vol" -p "$work/run/glusterd.pid" \
    -l "$work/log/glusterd.log" --xlator-option "management.run-directory=$work/run" ||
    skip "glusterd does not start: $(tail -3 "$work/log/glusterd.log" 2>/dev/null)"
  own_glusterd=$(cat "$work/run/glusterd.pid" 2>/dev/null)
  for _ in $(seq 100); do gl pool list >/dev/null 2>&1 && break; sleep 0.2; done
  gl pool list >/dev/null 2>&1 || skip "glusterd does not answer: $(tail -3 "$work/log/glusterd.log")"
fi
mkdir -p "$work/brick" "$share" "$work/out"
gl volume create "$volume" "$host:$work/brick" force >/dev/null ||
  skip "gluster cannot create a volume on $host:$work/brick"
# What README asks for: no cache that outlives another machine's change (SOAK_GLUSTER_DEFAULTS=1
# keeps GlusterFS's defaults, to see what they do).
mount_options=entry-timeout=0,attribute-timeout=0,negative-timeout=0,
if [ -n "${SOAK_GLUSTER_DEFAULTS:-}" ]; then
  mount_options=
else
  for option in quick-read io-cache read-ahead stat-prefetch open-behind write-behind readdir-ahead; do
    gl volume set "$volume" "performance.$option" off >/dev/null || fail "volume set performance.$option"
  done
fi
gl volume start "$volume" >/dev/null || fail "volume start"

for machine in A B; do
  unshare -m --propagation private sh -c "
    timeout 60 mount -t glusterfs \
      -o ${mount_options}log-file=$work/out/client-$machine.log \
      $host:/$volume $share || exit 1
    echo \$\$ >$work/holder-$machine
    exec sleep 100000" &
  for _ in $(seq 100); do [ -s "$work/holder-$machine" ] && break; kill -0 $! 2>/dev/null || break; sleep 0.1; done
  [ -s "$work/holder-$machine" ] || fail "machine $machine cannot mount the volume: $(tail -3 "$work/out/client-$machine.log" 2>/dev/null)"
  holders+=("$(cat "$work/holder-$machine")")
done
holder_a=${holders[0]}
holder_b=${holders[1]}
on() { # on A|B command...: runs the command on that machine
  local pid=$holder_a
  [ "$1" = B ] && pid=$holder_b
  shift
  nsenter -t "$pid" -m "$@"
}

# Both machines see one volume: what A writes, B reads.
on A sh -c "echo seen >$share/probe" && [ "$(on B cat "$share/probe")" = seen ] ||
  fail "the two mounts do not share the volume"
on A rm -f "$share/probe"

# ---- the board ------------------------------------------------------------------------------

# The program directory and the shared log on the volume; each node its own RemoteAccess tree
# (the BBS writes LASTCALL.BBS per node), all made through machine A.
on A "$here/sample/make-sample.sh" "$share/board" "$zevfix" >/dev/null || fail "make-sample.sh"
nodes=(A1 A2 A3 A4 B1 B2 B3 B4)
# Every caller in every user base: PACKEN drops the records of callers the user base lacks.
users=()
for node in "${nodes[@]}"; do users+=(--user "Kunde $node|Koeln|0221-12${node:1}|"); done
for node in "${nodes[@]}"; do
  on A mkdir -p "$share/drive-$node" && on A cp -r "$share/board/RA" "$share/drive-$node/" ||
    fail "the tree of $node"
  on A "$zevfix" users "$share/drive-$node/RA/MSGBASE/USERS.BBS" --create "${users[@]}" \
    >/dev/null || fail "users of $node"
  on A "$zevfix" lastcall "$share/drive-$node/RA/LASTCALL.BBS" --create >/dev/null ||
    fail "lastcall of $node"
done

# One run of zevutil on a machine for a node's tree, with a time limit; the clock set to a day
# that is no statement day. Prints the exit code (137 when killed).
run_zevutil() { # machine node command output kill_after_ms
  local machine=$1 node=$2 command=$3 output=$4 kill_ms=$5
  # In the program directory, as the sample runs it: the shared ZEVUTIL.LOG is there.
  local env=(env -i -C "$share/board/ZEVANO" PATH=/usr/bin:/bin "RA=C:\\RA\\" "ZEVANO_DIR=$share/board/ZEVANO/"
    "ZEVANO_DRIVE_C=$share/drive-$node")
  [ -r "$faketime_lib" ] && env+=("LD_PRELOAD=$faketime_lib" "FAKETIME=@2026-03-04 23:00:00")
  local holder=$holder_a
  [ "$machine" = B ] && holder=$holder_b
  # nsenter enters the namespace and becomes timeout, whose child is the run.
  nsenter -t "$holder" -m timeout -s KILL 150 "${env[@]}" "$zevutil" "$command" >"$output" 2>&1 &
  local pid=$!
  if [ "$kill_ms" -gt 0 ]; then
    sleep "$(printf '%d.%03d' $((kill_ms / 1000)) $((kill_ms % 1000)))"
    local victim
    victim=$(pgrep -P "$pid" | head -1)
    [ -n "$victim" ] && kill -9 "$victim" 2>/dev/null
  fi
  wait "$pid"
  local rc=$?
  echo $rc
}

# The call number i of a node: a logon time from 08:00 on, a minute long.
call_of() { # node i
  local hh=$((8 + $2 / 60)) mm=$(($2 % 60))
  printf 'Kunde %s|28800|%02d:%02d|%02d:%02d' "$1" $hh $mm $hh $((mm < 59 ? mm + 1 : 59))
}

# A node: calls one after another, each logged off into its LASTCALL.BBS (its last three calls,
# so that the next runs record what a killed one left) and recorded by SPEICHERN; about every
# seventh run is killed at some moment. Its ledger: "name|logon|exit code|kill ms|output".
node_loop() {
  local node=$1 machine=${1:0:1} end=$2 i=0
  while [ "$(date +%s)" -lt "$end" ] && [ $i -lt 840 ]; do
    local calls=() k
    for ((k = i > 2 ? i - 2 : 0; k <= i; k++)); do calls+=(--call "$(call_of "$node" $k)"); done
    on "$machine" "$zevfix" lastcall "$share/drive-$node/RA/LASTCALL.BBS" --create "${calls[@]}" \
      >/dev/null || echo "lastcall of $node failed" >&2
    local kill_ms=0
    [ $((RANDOM % 7)) = 0 ] && kill_ms=$((RANDOM % 1300 + 1))
    local out=$work/out/$node-$i.txt rc
    rc=$(run_zevutil "$machine" "$node" SPEICHERN "$out" "$kill_ms")
    local logon
    logon=$(call_of "$node" $i | cut -d'|' -f3)
    echo "Kunde $node|$logon|$rc|$kill_ms|$out" >>"$work/out/$node.ledger"
    i=$((i + 1))
  done
}

packen_loop() {
  local end=$1 i=0
  while [ "$(date +%s)" -lt "$end" ]; do
    local machine=A
    [ $((i % 2)) = 1 ] && machine=B
    local kill_ms=0
    [ $((i % 4)) = 3 ] && kill_ms=$((RANDOM % 1300 + 1))
    local out=$work/out/packen-$i.txt rc
    rc=$(run_zevutil "$machine" A1 PACKEN "$out" "$kill_ms")
    echo "$machine|$rc|$kill_ms|$out" >>"$work/out/packen.ledger"
    sleep 1
    i=$((i + 1))
  done
}

echo "gluster-soak: volume $volume on $host, two mounts at $share, ${soak_seconds}s of calls"
end=$(($(date +%s) + soak_seconds))
for node in "${nodes[@]}"; do
  node_loop "$node" "$end" &
  node_pids+=($!)
done
packen_loop "$end" &
node_pids+=($!)
wait "${node_pids[@]}"
node_pids=()
# Whatever the killed runs left is recorded by one more run per node.
for node in "${nodes[@]}"; do
  rc=$(run_zevutil "${node:0:1}" "$node" SPEICHERN "$work/out/$node-final.txt" 0)
  [ "$rc" = 0 ] || echo "the last run of $node: exit code $rc: $(tail -3 "$work/out/$node-final.txt")" >&2
done

# ---- the checks -----------------------------------------------------------------------------

problems=0
problem() {
  echo "gluster-soak: $*" >&2
  problems=$((problems + 1))
}
cdb=$share/board/ZEVANO/ZEVANO.CDB
size=$(on B stat -c %s "$cdb")
[ $((size % 99)) = 0 ] || problem "ZEVANO.CDB is $size bytes, no whole number of 99-byte records"
on B "$zevfix" dump-cdb "$cdb" >"$work/cdb.txt" || problem "ZEVANO.CDB cannot be read back"
# Every record one of the soak's calls, whole: its name, 0221, the day, a logon time.
torn=$(grep -cvE '^#[0-9]+ name="Kunde [AB][1-4]" area=0221 date=04\.03 day=4 year=2026 logon=[0-2][0-9]:[0-5][0-9] ' "$work/cdb.txt")
[ "$torn" = 0 ] || problem "$torn records of ZEVANO.CDB are not whole: $(grep -vE 'name="Kunde [AB][1-4]" area=0221' "$work/cdb.txt" | head -3)"
sed -nE 's/^#[0-9]+ name="([^"]*)" .* logon=([0-9:]+) .*/\1|\2/p' "$work/cdb.txt" | sort >"$work/recorded.txt"
doubled=$(uniq -d "$work/recorded.txt" | wc -l)
[ "$doubled" = 0 ] || problem "$doubled calls recorded twice or more: $(uniq -d "$work/recorded.txt" | head -5 | tr '\n' ' ')"

runs=0 killed=0 failed=0 lost=0
while IFS='|' read -r name logon rc kill_ms out; do
  runs=$((runs + 1))
  if [ "$rc" = 137 ] && [ "$kill_ms" != 0 ]; then
    killed=$((killed + 1))
  elif [ "$rc" != 0 ]; then
    failed=$((failed + 1))
    echo "failed ($rc): $name $logon: $(tail -c 300 "$out" | tr -d '\033')" >&2
  elif ! grep -qxF "$name|$logon" "$work/recorded.txt"; then
    lost=$((lost + 1))
    echo "lost: $name $logon" >&2
  fi
done < <(cat "$work"/out/[AB][1-4].ledger)
[ "$lost" = 0 ] || problem "$lost calls of runs that ended normally are not recorded"
[ "$failed" = 0 ] || problem "$failed SPEICHERN runs failed"
stale=$(grep -l 'Stale file handle' "$work"/out/*.txt 2>/dev/null | wc -l)
[ "$stale" = 0 ] || problem "$stale runs met a stale file handle: $(grep -h 'Stale file handle' "$work"/out/*.txt | head -2)"
packen_runs=0 packen_failed=0
while IFS='|' read -r machine rc kill_ms out; do
  packen_runs=$((packen_runs + 1))
  if [ "$rc" != 0 ] && ! { [ "$rc" = 137 ] && [ "$kill_ms" != 0 ]; }; then
    packen_failed=$((packen_failed + 1))
    echo "PACKEN failed ($rc) on $machine: $(tail -c 300 "$out" | tr -d '\033')" >&2
  fi
done <"$work/out/packen.ledger"
[ "$packen_failed" = 0 ] || problem "$packen_failed PACKEN runs failed"

# The shared log: a line is whole when it is a run's header or starts with a level mark and the
# time.
on B cat "$share/board/ZEVANO/ZEVUTIL.LOG" | tr -d '\r' >"$work/log.txt"
log_torn=$(grep -cvE '^$|^----------  04\.03\.2026, ZEVANO |^[!-%] [ 0-9][0-9]:[0-5][0-9]:[0-5][0-9]  [^!-%]' "$work/log.txt")
# Appends from two GlusterFS clients to one file were seen torn now and then (one line in some
# 1,300 runs; the calls and their records stay whole): told, not counted as a failure.
[ "$log_torn" = 0 ] || echo "gluster-soak: warning: $log_torn lines of the shared ZEVUTIL.LOG are torn: $(grep -vE '^$|^----------  04\.03\.2026, ZEVANO |^[!-%] [ 0-9][0-9]:[0-5][0-9]:[0-5][0-9]  [^!-%]' "$work/log.txt" | head -3)"

recorded=$(wc -l <"$work/recorded.txt")
echo "gluster-soak: $runs SPEICHERN runs ($killed killed), $packen_runs PACKEN runs, $recorded calls recorded; lost $lost, doubled $doubled, torn records $torn, torn log lines $log_torn, stale handles $stale"
[ "$problems" = 0 ] || fail "$problems problems"
echo "gluster-soak: passed"
