#!/usr/bin/env bash
# Tag reading, ours against TagLib in the same run: small MP3 and Ogg files
# with real tags (10,000; 200 at smoke size), all six fields read out by
# both (ours by the main window's path: the tag summary by extension and
# its memo lines), in interleaved rounds after one untimed pass of both over the same
# files (the page cache as warm for each); the median and the fastest round
# of each. Then the peak memory of each reading them, and of each on a 4 GB
# sparse file whose ID3v2 tag announces its largest size.
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-full}
build_dir=${SORTELKA_BUILD_DIR:-build}
count=10000 rounds=15
[[ $size == smoke ]] && count=200 rounds=3

if [[ -f "$build_dir/bench/tags_bench.skipped" ]]; then
  echo "tags: skipped, $(cat "$build_dir/bench/tags_bench.skipped")"
  exit 0
fi
cmake --build "$build_dir" --target tags_bench >/dev/null
bin="$build_dir/bench/tags_bench"
python=/usr/bin/python3  # Debian's, which has mutagen
[[ -x $python ]] || python=python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" bench/make_tag_files.py "$count" "$work/files" >"$work/list"
# Written back before timing, so that no round shares the machine with the
# flush of the files it reads.
sync -f "$work/list"

# A 4 GB sparse file: an ID3v2.3 tag of the largest size (256 MB, zeros
# after one frame) at its start and an ID3v1 tag at its end.
big="$work/big.mp3"
truncate -s 4G "$big"
printf 'ID3\x03\x00\x00\x7f\x7f\x7f\x7fTIT2\x00\x00\x00\x04\x00\x00\x00Big' |
  dd of="$big" conv=notrunc status=none
printf 'TAGTail' | dd of="$big" bs=1 seek=$((4 * 1024 * 1024 * 1024 - 128)) conv=notrunc status=none
echo "$big" >"$work/big.list"

figure() {  # what ours peer goal
  awk -v what="$1" -v o="$2" -v p="$3" -v g="$4" \
    'BEGIN { printf "%s: ours %s, peer TagLib %s, ratio %.3f, goal %s\n", what, o, p, o / p, g }'
}

read -r ours ours_min peer peer_min < <("$bin" time "$work/list" "$rounds")
awk -v n="$count" -v r="$rounds" -v o="$ours" -v om="$ours_min" -v p="$peer" -v pm="$peer_min" \
  'BEGIN { printf "read the six tag fields of %d files through the tag summary, as the window does (ms, median of %d rounds, min): " \
             "ours %s (%s), peer TagLib %s (%s), ratio %.3f (min %.3f), goal <= 0.25\n",
             n, r, o, om, p, pm, o / p, om / pm }'
figure "peak memory reading them (KiB resident)" \
  "$("$bin" memory ours "$work/list")" "$("$bin" memory peer "$work/list")" "<= 1"
figure "peak memory on a 4 GB file (KiB resident)" \
  "$("$bin" memory ours "$work/big.list")" "$("$bin" memory peer "$work/big.list")" "<= 1"
