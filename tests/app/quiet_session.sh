#!/usr/bin/env bash
# A normal session of the real program on a real X server (start, preview
# a video and an MP3, sort one file, close) prints nothing on stderr:
# without a sound device, and with one (ALSA's null device, as the only
# card of a private ALSA configuration). With SORTELKA_DEBUG=1 the same
# session logs the engine's messages there. The window carries its icon.
# Its controls are found over AT-SPI, as a screen reader finds them, on
# buses of the test's own. Exits 77 (skipped) without Xvfb, openbox,
# xdotool or the AT-SPI bus.
# quiet_session.sh <sortelka binary>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readonly kSkip=77
readonly kLauncher=/usr/libexec/at-spi-bus-launcher
readonly kPython=/usr/bin/python3  # Debian's, which holds pyatspi
skip() { echo "SKIP: $*"; exit $kSkip; }
for tool in Xvfb openbox xdotool wmctrl xprop ffmpeg dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[[ -x $kLauncher ]] || skip "no $kLauncher (at-spi2-core)"
"$kPython" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi for $kPython (python3-pyatspi)"
source "$here/../install/lib.sh"
own_session_bus "$0" "$@" || skip "no session bus can start here"
program=$1

make_scratch
mkdir -p "$T/app" "$T/src" "$T/del" "$T/lib"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=60 \
  -f lavfi -i sine=duration=60 -c:v mpeg4 -c:a libmp3lame "$T/src/a.avi"
# Of another length than a.avi: the preview's length tells which one plays.
ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=50 -c:a libmp3lame \
  -metadata title=Song "$T/src/b.mp3"
cp "$program" "$T/app/sortelka"
printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$T/alsa-null.conf"

# Each preview plays this far, for what the engine prints while playing.
readonly kPlaySeconds=1
drive() { "$kPython" "$here/drive_by_atspi.py" "$@"; }

# session <stderr file> [environment...]
session() {
  local err=$1
  shift
  mv "$T"/del/* "$T/src/" 2>/dev/null || true
  printf 'EditDir.Text=%s\r\nEditMask.Text=*.avi;*.mp3\r\nEditDelDir.Text=%s\r\nEditBibl.Text=%s\r\n' \
    "$T/src" "$T/del" "$T/lib" >"$T/app/ops.txt"
  env "$@" QT_QPA_PLATFORM=xcb "$T/app/sortelka" >"$T/stdout.log" 2>"$err" &
  PROGRAM_PID=$!
  local wid
  wid=$(wait_window "$PROGRAM_PID")
  xdotool windowactivate --sync "$wid"
  has_icon() { xprop -id "$wid" _NET_WM_ICON | grep -q 'Icon ('; }
  # Qt may set the property just after the window got its name.
  until_true has_icon || fail "the window has no _NET_WM_ICON"
  # The list is made with the masks of ops.txt, and made again by the
  # refresh button.
  drive rows /a.avi /b.mp3
  drive press "Обновить список"
  drive rows /a.avi /b.mp3
  drive focus-list
  # Home alone does not select the row that is already current.
  xdotool key End Home Return
  until_true holds "$T/src/a.avi" || fail "Enter did not preview a.avi"
  drive played "$kPlaySeconds" 60
  xdotool key Down Return
  until_true holds "$T/src/b.mp3" || fail "Enter did not preview b.mp3"
  drive played "$kPlaySeconds" 50
  xdotool key Delete
  until_true test -f "$T/del/b.mp3" || fail "Delete did not move b.mp3"
  close_window "$wid" "$PROGRAM_PID"
  PROGRAM_PID=
}

start_x
start_atspi || skip "the AT-SPI bus did not start: $(cat "$T/bus.log")"
session "$T/no-device.err" -u SORTELKA_DEBUG
[[ ! -s "$T/no-device.err" ]] || fail "without a sound device, stderr got: $(cat "$T/no-device.err")"
session "$T/device.err" -u SORTELKA_DEBUG ALSA_CONFIG_PATH="$T/alsa-null.conf"
[[ ! -s "$T/device.err" ]] || fail "with a sound device, stderr got: $(cat "$T/device.err")"
session "$T/debug.err" SORTELKA_DEBUG=1
grep -q '^sortelka: mpv/' "$T/debug.err" || fail "SORTELKA_DEBUG=1 logged no engine message: $(cat "$T/debug.err")"
echo "a session printed nothing on stderr, with and without a sound device; SORTELKA_DEBUG=1 logged $(grep -c . "$T/debug.err") lines"
