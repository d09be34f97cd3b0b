#!/usr/bin/env bash
# With the source folder on a file system that has stopped answering, the
# listing thread hangs in the kernel; closing the program must still write
# the settings and end the process.
#   stuck_listing_exit.sh <sortelka binary>
# Needs root, /dev/fuse, a loop device and exfat-fuse; skips (77) without.
set -euo pipefail
source "$(dirname "$0")/../install/lib.sh"
T=$(mktemp -d)
daemon=
cleanup() {
  [[ -n $daemon ]] && kill -CONT "$daemon" 2>/dev/null || true
  if [[ -n ${pid:-} ]]; then kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
  for _ in $(seq "$(tenths 5)"); do
    mountpoint -q "$T/mnt" || break
    umount "$T/mnt" 2>/dev/null || sleep 0.1
  done
  mountpoint -q "$T/mnt" && umount -l "$T/mnt"
  mountpoint -q "$T/mnt" || rm -rf "$T"
}
trap cleanup EXIT
skip() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) -eq 0 && -e /dev/fuse ]] || skip "needs root and /dev/fuse"
truncate -s 8M "$T/exfat.img"
mkfs.exfat "$T/exfat.img" >/dev/null 2>&1 || skip "no mkfs.exfat"
mkdir "$T/mnt"
# Without FUSE's cache of names and attributes every look at the mount asks
# the daemon, the first one too.
mount -t exfat-fuse -o loop,entry_timeout=0,attr_timeout=0 "$T/exfat.img" "$T/mnt" 2>/dev/null ||
  skip "cannot mount exFAT through FUSE"
touch "$T/mnt/a.x"
# The daemon serving our own mount, found by its mount point.
for p in /proc/[0-9]*; do
  if { tr "\0" " " <"$p/cmdline"; } 2>/dev/null | grep -qF " $T/mnt"; then daemon=${p#/proc/}; fi
done
[[ -n $daemon ]] || skip "cannot find the FUSE daemon of the mount"
cp "$1" "$T/sortelka"
printf 'EditDir.Text=%s\r\nEditDelDir.Text=/d\r\nEditMask.Text=*.x\r\nEditBibl.Text=/b\r\n' \
  "$T/mnt" >"$T/ops.txt"
touch -d '2000-01-01 UTC' "$T/ops.txt"
kill -STOP "$daemon"
QT_QPA_PLATFORM=offscreen "$T/sortelka" >"$T/log" 2>&1 &
pid=$!
# A thread of the program waits in the kernel for the stopped daemon's
# answer (FUSE's request_wait_answer, under a fuse_ call in its stack).
stuck() { grep -qs 'request_wait_answer\|fuse_' /proc/"$pid"/task/*/{wchan,stack}; }
until_true catches_termination "$pid" ||
  { cat "$T/log"; echo "FAIL: the program never caught the termination signals"; exit 1; }
until_true stuck || { cat "$T/log"; echo "FAIL: the listing never reached the mount"; exit 1; }
kill -TERM "$pid"
until_true ended "$pid" || true
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program did not end within $(($(tenths 10) / 10)) s of SIGTERM with its listing stuck"
  exit 1
fi
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { cat "$T/log"; echo "FAIL: exit status $status"; exit 1; }
[[ $(stat -c %Y "$T/ops.txt") -gt 946684800 ]] || { echo "FAIL: ops.txt was not written"; exit 1; }
echo "the program ended with its listing stuck, settings written"
