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

# A session bus of our own, never the desktop's.
if [[ -z ${SORTELKA_OWN_SESSION_BUS:-} ]]; then
  dbus-run-session -- true 2>/dev/null || skip "no session bus can start here"
  exec env SORTELKA_OWN_SESSION_BUS=1 dbus-run-session -- bash "$0" "$@"
fi

source "$here/../install/lib.sh"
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
# The first call starts the AT-SPI bus (the session bus launches it on
# demand); it ends with the session bus.
bus_up() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >"$T/bus.log" 2>&1
}
until_true bus_up || skip "the AT-SPI bus did not start: $(cat "$T/bus.log")"
# What a screen reader says when it starts; Qt looks at it when the program starts.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
  variant:boolean:true >/dev/null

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
