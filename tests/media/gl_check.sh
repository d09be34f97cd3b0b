#!/usr/bin/env bash
# Runs media_gl_check under Xvfb with openbox: the OpenGL video path on a
# real X server. Exits 77 (skipped) when Xvfb or openbox is missing.
set -euo pipefail
check=$1
for tool in xvfb-run openbox xprop; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=320x240:rate=25:duration=4 \
  -f lavfi -i sine=duration=4 -c:v mpeg4 -q:v 3 -c:a libmp3lame "$dir/bars.avi"
export QT_QPA_PLATFORM=xcb
# Tenths of a second that openbox is given, scaled as every test's waits are.
tenths=$(awk -v f="${SORTELKA_TEST_TIME_FACTOR:-1}" 'BEGIN { if (f < 1) f = 1; print int(100 * f) }')
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  openbox >/dev/null 2>&1 &
  wm=$!
  # Up once it names itself on the root window; 10 s at most, scaled.
  up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
  for _ in $(seq "$2"); do up && break; sleep 0.1; done
  up || { echo "FAIL: openbox did not start"; exit 1; }
  rc=0
  "$0" "$1" || rc=$?
  kill $wm
  exit $rc' "$check" "$dir/bars.avi" "$tenths"
