#!/usr/bin/env bash
# Opening files in the media graph against an in-process libmpv client,
# and the memory that many opens leave behind (smoke | full).
set -euo pipefail
size=${1:-full}
bench=${SORTELKA_BUILD_DIR:-build}/bench
rounds=41 memory_rounds=3 opens=200
[[ "$size" == smoke ]] && rounds=3 memory_rounds=1 opens=20
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ff="ffmpeg -nostdin -v error -y"
$ff -f lavfi -i smptebars=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 \
  -c:v mpeg4 -q:v 4 -c:a libmp3lame "$dir/bars.avi"
$ff -f lavfi -i sine=duration=3 -c:a libmp3lame "$dir/tone.mp3"
export QT_QPA_PLATFORM=offscreen
"$bench/media_graph_bench" "$rounds" "$dir/bars.avi" "$dir/tone.mp3"
"$bench/media_memory_bench" "$memory_rounds" "$opens" "$dir/bars.avi" "$dir/tone.mp3"
