#!/usr/bin/env bash
# With the source folder on a file system that has stopped answering, the
# listing thread hangs in the kernel; closing the program must still write
# the settings and end the process.
#   stuck_listing_exit.sh <sortelka binary>
# Needs root, /dev/fuse, a loop device and exfat-fuse; skips (77) without.
set -euo pipefail
T=$(mktemp -d)
daemon=
cleanup() {
  [[ -n $daemon ]] && kill -CONT "$daemon" 2>/dev/null || true
  if [[ -n ${pid:-} ]]; then kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
  for _ in $(seq 50); do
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
mount -t exfat-fuse -o loop "$T/exfat.img" "$T/mnt" 2>/dev/null || skip "cannot mount exFAT through FUSE"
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
sleep 1.2  # past FUSE's attribute and entry caching: every look now asks the daemon
kill -STOP "$daemon"
QT_QPA_PLATFORM=offscreen "$T/sortelka" >"$T/log" 2>&1 &
pid=$!
sleep 1.5
kill -0 "$pid" || { cat "$T/log"; echo "FAIL: the program ended by itself"; exit 1; }
kill -TERM "$pid"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program did not end within 5 s of SIGTERM with its listing stuck"
  exit 1
fi
status=0
wait "$pid" || status=$?
[[ $status -eq 0 ]] || { cat "$T/log"; echo "FAIL: exit status $status"; exit 1; }
[[ $(stat -c %Y "$T/ops.txt") -gt 946684800 ]] || { echo "FAIL: ops.txt was not written"; exit 1; }
echo "the program ended with its listing stuck, settings written"
