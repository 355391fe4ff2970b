# Sourced by the benchmark scripts (POSIX sh).
#
# measure OUT CMD...: runs CMD with its output thrown away and prints "CPU MAXRSS": its user+system
# CPU seconds and its peak memory in KiB. OUT is a scratch file for GNU time. Where python3 is at
# hand the CPU time is taken to the microsecond from the process's resource usage (GNU time cuts
# user and system time to 10 ms each, an error of up to half for cat's few hundredths); GNU time
# still runs in between for the peak memory, and adds about a millisecond to either figure.
measure() {
  _out=$1
  shift
  if command -v python3 >/dev/null 2>&1; then
    _cpu=$(python3 -c '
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
print("%.4f" % (usage.ru_utime + usage.ru_stime))' /usr/bin/time -f '%M' -o "$_out" "$@" 2>/dev/null) || true
    printf '%s %s' "$_cpu" "$(tail -1 "$_out")"
  else
    /usr/bin/time -f '%U %S %M' -o "$_out" "$@" >/dev/null 2>&1 || true
    awk '{ printf "%.3f %d", $1 + $2, $3 }' "$_out"
  fi
}

# The smallest and the largest of the numbers given.
best() { printf '%s\n' "$@" | sort -g | head -1; }
most() { printf '%s\n' "$@" | sort -g | tail -1; }

# ratio A B: A / B to two decimals, or "-" when B is no measurable time.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
