#!/usr/bin/env bash
# A termination signal ends the run as closing the window does: the
# preview is released and the settings are written.
#   terminate_writes_settings.sh <sortelka binary>
set -euo pipefail
source "$(dirname "$0")/../install/lib.sh"
T=$(mktemp -d)
trap 'kill -KILL "${pid:-0}" 2>/dev/null || true; rm -rf "$T"' EXIT
cp "$1" "$T/sortelka"

printf 'EditDir.Text=%s\r\nEditDelDir.Text=/d\r\nEditMask.Text=*.x\r\nEditBibl.Text=/b\r\n' "$T" >"$T/expected"
for sig in TERM INT HUP; do
  cp "$T/expected" "$T/ops.txt"
  touch -d '2000-01-01 UTC' "$T/ops.txt"
  QT_QPA_PLATFORM=offscreen "$T/sortelka" >"$T/log" 2>&1 &
  pid=$!
  until_true idle_in_event_loop "$pid" ||
    { cat "$T/log"; echo "FAIL: the program never came up"; exit 1; }
  kill -0 "$pid" || { cat "$T/log"; echo "FAIL: the program ended by itself"; exit 1; }
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  [[ $status -eq 0 ]] || { cat "$T/log"; echo "FAIL: SIG$sig gave exit status $status"; exit 1; }
  [[ $(stat -c %Y "$T/ops.txt") -gt 946684800 ]] ||
    { echo "FAIL: SIG$sig: ops.txt was not written"; exit 1; }
  cmp -s "$T/ops.txt" "$T/expected" || { echo "FAIL: SIG$sig: ops.txt changed"; exit 1; }
done
echo "settings written at SIGTERM, SIGINT and SIGHUP"

# Installed under a folder that cp1251 cannot name, the program keeps its
# settings beside itself all the same and starts with no source folder
# rather than one with "?" in its name.
mkdir "$T/ā"
cp "$1" "$T/ā/sortelka"
QT_QPA_PLATFORM=offscreen "$T/ā/sortelka" >"$T/log" 2>&1 &
pid=$!
until_true idle_in_event_loop "$pid" ||
  { cat "$T/log"; echo "FAIL: the copy under ā never came up"; exit 1; }
kill -TERM "$pid"
wait "$pid" || { cat "$T/log"; echo "FAIL: the copy under ā did not end cleanly"; exit 1; }
printf 'EditDir.Text=\r\nEditDelDir.Text=\r\nEditMask.Text=*.avi;*.mpg;*wmv\r\nEditBibl.Text=\r\n' >"$T/expected"
cmp -s "$T/ā/ops.txt" "$T/expected" || { echo "FAIL: ops.txt beside the copy under ā:"; cat -A "$T/ā/ops.txt"; exit 1; }
if find "$T" -name '*\?*' | grep -q .; then echo "FAIL: a path with ? was made"; find "$T"; exit 1; fi
echo "settings kept beside a copy under a folder cp1251 cannot name"
