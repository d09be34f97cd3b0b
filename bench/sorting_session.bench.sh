#!/usr/bin/env bash
# A sorting session in the real window (Delete, then Enter on the next row)
# over generated 720p and 1080p H.264 clips, MP3 and JPEG rows, against
# in-process libmpv clients on the same clips (smoke | full).
set -euo pipefail
size=${1:-full}
bench=${SORTELKA_BUILD_DIR:-build}/bench
rows=200 look_ms=500
[[ "$size" == smoke ]] && rows=8 look_ms=60
base=/dev/shm
[[ $(stat -f -c %T "$base" 2>/dev/null) == tmpfs ]] || base=${TMPDIR:-/tmp}
dir=$(mktemp -d "$base/sortelka-session-XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/clips" "$dir/work"
ff="ffmpeg -nostdin -v error -y"
for h in 720 1080; do
  $ff -f lavfi -i "testsrc2=size=$((h * 16 / 9))x$h:rate=25:duration=3" \
    -f lavfi -i sine=duration=3 -c:v libx264 -preset veryfast -pix_fmt yuv420p \
    -c:a aac "$dir/clips/v$h.mp4"
done
$ff -f lavfi -i sine=duration=3 -c:a libmp3lame "$dir/clips/tone.mp3"
$ff -f lavfi -i testsrc2=size=1920x1080 -frames:v 1 "$dir/clips/still.jpg"
export QT_QPA_PLATFORM=offscreen
"$bench/sorting_session_bench" "$dir/clips" "$dir/work" "$rows" "$look_ms"
