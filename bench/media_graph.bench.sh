#!/usr/bin/env bash
# Opening files in the media graph against an in-process libmpv client
# (smoke | full).
set -euo pipefail
size=${1:-full}
bin=${SORTELKA_BUILD_DIR:-build}/bench/media_graph_bench
rounds=21
[[ "$size" == smoke ]] && rounds=3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ff="ffmpeg -nostdin -v error -y"
$ff -f lavfi -i smptebars=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 \
  -c:v mpeg4 -q:v 4 -c:a libmp3lame "$dir/bars.avi"
$ff -f lavfi -i sine=duration=3 -c:a libmp3lame "$dir/tone.mp3"
QT_QPA_PLATFORM=offscreen "$bin" "$rounds" "$dir/bars.avi" "$dir/tone.mp3"
