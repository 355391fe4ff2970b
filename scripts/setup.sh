#!/usr/bin/env bash
# Installs what building and testing ZEVANO needs on a fresh Debian machine.
# Safe to run again: it installs only what is missing.
set -euo pipefail

# dpkg-dev and file: cpack's Debian package takes its dependencies from dpkg-shlibdeps.
# glusterfs-server and -client: scripts/gluster-soak.sh, the board on two machines.
# dpkg-dev, make and gcc also build the tests' own jamnntpd (scripts/build-jamnntpd.sh, run by cmake with -DZEVANO_BUILD_JAMNNTPD=ON, as the test command does).
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev faketime tmux telnet clang clang-format dpkg-dev file python3-pyte
  glusterfs-server glusterfs-client)
i386_packages=(jamnntpd:i386)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
for p in "${i386_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "setup: missing packages ${missing[*]}; run as root to install them" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
# The i386 build of jamnntpd reads JAM bases correctly (the packaged amd64 one miscounts messages);
# it is only a fallback for the tests' own build, on kernels that run 32-bit programs.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null || {
  # jamnntpd is optional for the suite (its test is skipped without it).
  base=()
  for p in "${missing[@]}"; do [[ $p == *:i386 ]] || base+=("$p"); done
  [ ${#base[@]} -eq 0 ] || $SUDO apt-get install -y -qq "${base[@]}" >/dev/null
}
