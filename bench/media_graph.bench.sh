#!/usr/bin/env bash
# Opening files in the media graph against an in-process libmpv client,
# and the memory that many previews of mixed clips leave behind (smoke | full).
set -euo pipefail
size=${1:-full}
bench=${SORTELKA_BUILD_DIR:-build}/bench
rounds=41 memory_rounds=1 previews=500
[[ "$size" == smoke ]] && rounds=3 memory_rounds=1 previews=20
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ff="ffmpeg -nostdin -v error -y"
$ff -f lavfi -i smptebars=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 \
  -c:v mpeg4 -q:v 4 -c:a libmp3lame "$dir/bars.avi"
$ff -f lavfi -i sine=duration=3 -c:a libmp3lame "$dir/tone.mp3"
for size_name in 640x480:sd 1280x720:720 1920x1080:1080; do
  $ff -f lavfi -i "testsrc2=size=${size_name%%:*}:rate=25:duration=3" -f lavfi -i sine=duration=3 \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$dir/v${size_name##*:}.mp4"
done
export QT_QPA_PLATFORM=offscreen
"$bench/media_graph_bench" "$rounds" "$dir/bars.avi" "$dir/tone.mp3"
"$bench/media_memory_bench" "$memory_rounds" "$previews" "$dir/vsd.mp4" "$dir/v720.mp4" \
  "$dir/v1080.mp4" "$dir/tone.mp3"
