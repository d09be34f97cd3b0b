#!/usr/bin/env bash
# A move of a large file from the build's disk onto a tmpfs (/dev/shm),
# beside cp + rm of a file of the same size in the same run.
set -euo pipefail
size=${1:-full}
build_dir=${SORTELKA_BUILD_DIR:-build}
case "$size" in
  full) mib=1024 rounds=5 ;;
  *) mib=4 rounds=3 ;;
esac
# Two copies lie on the tmpfs at a time.
free_mib=$(($(df --output=avail -k /dev/shm | tail -1) / 1024))
if ((free_mib < 3 * mib)); then mib=$((free_mib / 3)); fi
src=$(mktemp -d "$build_dir/move-bench.XXXXXX")
dst=$(mktemp -d /dev/shm/move-bench.XXXXXX)
trap 'rm -rf "$src" "$dst"' EXIT
if [[ $(stat -c %d "$src") == $(stat -c %d "$dst") ]]; then
  echo "move: the build folder lies on the same file system as /dev/shm" >&2
  exit 1
fi
"$build_dir/bench/move_bench" "$mib" "$rounds" "$src" "$dst"
