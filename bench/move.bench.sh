#!/usr/bin/env bash
# A move of a large file between the build's disk and a tmpfs (/dev/shm, or
# one of our own when that is too small), in both directions, beside cp + rm
# and cp + sync + rm of a file of the same size in the same run.
set -euo pipefail
size=${1:-full}
build_dir=${SORTELKA_BUILD_DIR:-build}
case "$size" in
  full) mib=1024 rounds=5 ;;
  *) mib=4 rounds=3 ;;
esac
disk=$(mktemp -d "$build_dir/move-bench.XXXXXX")
tmpfs=$(mktemp -d /dev/shm/move-bench.XXXXXX)
mounted=
cleanup() {
  [[ -n "$mounted" ]] && umount "$mounted"
  rm -rf "$disk" "$tmpfs"
}
trap cleanup EXIT

# A source and its moved copy lie on the tmpfs at a time.
free_mib() { echo $(($(df --output=avail -k "$1" | tail -1) / 1024)); }
if (($(free_mib "$tmpfs") < 3 * mib)); then
  if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=$((3 * mib))m tmpfs "$tmpfs" 2>/dev/null; then
    mounted=$tmpfs
  else
    mib=$(($(free_mib "$tmpfs") / 3))
  fi
fi
if [[ $(stat -c %d "$disk") == $(stat -c %d "$tmpfs") ]]; then
  echo "move: the build folder lies on the same file system as the tmpfs" >&2
  exit 1
fi
"$build_dir/bench/move_bench" "$mib" "$rounds" "$disk" "$tmpfs"
