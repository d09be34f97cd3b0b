#!/usr/bin/env bash
# Runs media_gl_check under Xvfb with openbox: the OpenGL video path on a
# real X server. Exits 77 (skipped) when Xvfb or openbox is missing.
set -euo pipefail
check=$1
command -v xvfb-run >/dev/null && command -v openbox >/dev/null || { echo "no xvfb-run/openbox"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=320x240:rate=25:duration=4 \
  -f lavfi -i sine=duration=4 -c:v mpeg4 -q:v 3 -c:a libmp3lame "$dir/bars.avi"
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
  "$0" "$1"; rc=$?
  kill $wm
  exit $rc' "$check" "$dir/bars.avi"
