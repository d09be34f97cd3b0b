#!/usr/bin/env bash
# Runs app_wayland_check natively on Wayland, under weston's headless
# compositor. Exits 77 (skipped) with the reason when weston, Qt's Wayland
# plugin or the compositor cannot start here.
# wayland_check.sh <app_wayland_check>
set -euo pipefail
readonly kSkip=77
source "$(dirname "$0")/../install/lib.sh"  # the scaled deadlines
check=$1
command -v weston >/dev/null || { echo "SKIP: no weston (Debian: weston)"; exit $kSkip; }
command -v ffmpeg >/dev/null || { echo "SKIP: no ffmpeg"; exit $kSkip; }
dir=$(mktemp -d)
weston_pid=""
cleanup() {
  [[ -n "$weston_pid" ]] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
mkdir -m 700 "$dir/runtime"
mkdir -p "$dir/tree/src" "$dir/tree/del" "$dir/tree/lib"
ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=320x240:rate=25:duration=20 \
  -c:v mpeg4 -q:v 3 "$dir/tree/src/a.avi"
ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=3 -c:a libmp3lame \
  -metadata title=Song -metadata artist=Band "$dir/tree/src/b.mp3"

export XDG_RUNTIME_DIR="$dir/runtime"
socket=sortelka-test-$$
env -u DISPLAY weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
  --width=1024 --height=768 >"$dir/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq "$(tenths 10)"); do
  [[ -S "$XDG_RUNTIME_DIR/$socket" ]] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -S "$XDG_RUNTIME_DIR/$socket" ]]; then
  echo "SKIP: weston's headless compositor did not start: $(tail -3 "$dir/weston.log")"
  exit $kSkip
fi

# The headless compositor has no seat (no keyboard): Qt 6.4's Wayland
# text-input support dereferences the missing seat, so the check runs
# without an input method, as a desktop without one does.
status=0
env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland QT_IM_MODULE=none "$check" "$dir/tree" \
  >"$dir/check.log" 2>"$dir/stderr.log" || status=$?
cat "$dir/check.log"
if grep -q "Wayland platform: FAILED" "$dir/check.log" || grep -q 'Could not load the Qt platform plugin' "$dir/stderr.log"; then
  echo "SKIP: Qt's Wayland platform plugin does not start here: $(head -3 "$dir/stderr.log")"
  exit $kSkip
fi
if [[ -s "$dir/stderr.log" ]]; then
  echo "FAIL: the program printed on stderr:"
  cat "$dir/stderr.log"
  status=1
fi
exit $status
