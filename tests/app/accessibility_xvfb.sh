#!/usr/bin/env bash
# The program as a screen reader reads it: on a real X server with a
# session bus and an AT-SPI bus of the test's own, read_as_screen_reader.py
# reads the file list, its selection after a Delete, and the names of the
# controls of the main window and each dialog. Exits 77 (skipped) where the
# tools are missing or the buses cannot start, except under CI=true, where
# a skip is a failure.
# accessibility_xvfb.sh <sortelka binary>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readonly kSkip=77
readonly kLauncher=/usr/libexec/at-spi-bus-launcher
readonly kPython=/usr/bin/python3  # Debian's, which holds pyatspi

skip() {
  if [[ ${CI:-} == true ]]; then
    echo "FAIL: $* (in CI this test must run)" >&2
    exit 1
  fi
  echo "SKIP: $*"
  exit $kSkip
}

for tool in Xvfb openbox xdotool wmctrl xprop ffmpeg dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[[ -x $kLauncher ]] || skip "no $kLauncher (at-spi2-core)"
"$kPython" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi for $kPython (python3-pyatspi)"

source "$here/../install/lib.sh"
own_session_bus "$0" "$@" || skip "no session bus can start here"
program=$1

make_scratch
mkdir -p "$T/app" "$T/src" "$T/del" "$T/lib/Alpha"
rows=(/a.avi /b.avi /c.avi)
for row in "${rows[@]}"; do
  # Long enough to be still playing when the list is read.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=120 \
    -c:v mpeg4 "$T/src$row"
done
cp "$program" "$T/app/sortelka"
printf 'EditDir.Text=%s\r\nEditMask.Text=*.avi\r\nEditDelDir.Text=%s\r\nEditBibl.Text=%s\r\n' \
  "$T/src" "$T/del" "$T/lib" >"$T/app/ops.txt"

start_x
start_atspi || skip "the AT-SPI bus did not start: $(cat "$T/bus.log")"

XDG_STATE_HOME="$T/state" QT_QPA_PLATFORM=xcb "$T/app/sortelka" >"$T/program.log" 2>&1 &
PROGRAM_PID=$!
wid=$(wait_window "$PROGRAM_PID")
xdotool windowactivate --sync "$wid"

status=0
"$kPython" "$here/read_as_screen_reader.py" "${rows[@]}" || status=$?
if ((status != 0)); then
  cat "$T/program.log" >&2
  exit 1
fi
[[ -f "$T/del/b.avi" ]] || fail "the Delete did not move b.avi"
close_window "$wid" "$PROGRAM_PID"
PROGRAM_PID=
