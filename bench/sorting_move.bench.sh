#!/usr/bin/env bash
# A Delete (file and companion, written ahead) into a deleted-files folder of
# 100,000 files beside one into an empty folder, and beside a Delete as made
# before the journal came first; the files on a tmpfs, then on the disk of
# $TMPDIR (ext4 where run.sh runs), the journal always on that disk.
set -euo pipefail
files=100000 rounds=201
[[ "${1:-full}" == smoke ]] && files=2000 rounds=11
disk=${TMPDIR:-/tmp}
state=$(mktemp -d "$disk/sortelka-sorting-move-state.XXXXXX")
dirs=("$state")
trap 'rm -rf "${dirs[@]}"' EXIT
bases=("$disk")
[[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]] && bases=(/dev/shm "$disk")
for base in "${bases[@]}"; do
  dir=$(mktemp -d "$base/sortelka-sorting-move-bench.XXXXXX")
  dirs+=("$dir")
  # stat -f names ext4 "ext2/ext3"; the mount table names it right (the last
  # line, the one on top, where mounts are stacked).
  kind=$(findmnt -n -o FSTYPE -T "$base" 2>/dev/null | tail -n 1 || stat -f -c %T "$base")
  "${SORTELKA_BUILD_DIR:-build}/bench/sorting_move_bench" "$dir" "$state" "$rounds" "$files" |
    sed "s|^|[$kind] |"
  rm -rf "$dir"
done
