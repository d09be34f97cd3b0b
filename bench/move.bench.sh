#!/usr/bin/env bash
# A move of a large file beside cp + sync FILE DIR + rm and cp + rm (made in
# the benchmark's own process with the same system calls), in both
# directions between a tmpfs (/dev/shm, or one of our own when that is too
# small) and the build's disk, and, as root, between a tmpfs and an ext4
# image mounted through a loop device.
set -euo pipefail
size=${1:-full}
build_dir=${SORTELKA_BUILD_DIR:-build}
case "$size" in
  full) mib=1024 rounds=7 ;;
  *) mib=4 rounds=3 ;;
esac
# Dropping the page cache empties it for the whole machine: only at full
# size, and only when bench/run.sh --drop-caches asked for it.
[[ "$size" == full ]] || unset SORTELKA_BENCH_DROP_CACHES
bench=$build_dir/bench/move_bench
disk=$(mktemp -d "$build_dir/move-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/move-bench.XXXXXX)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" || true; done
  rm -rf "$disk" "$shm"
}
trap cleanup EXIT

# A source and its moved copy lie on the tmpfs at a time.
free_mib() { echo $(($(df --output=avail -k "$1" | tail -1) / 1024)); }
if (($(free_mib "$shm") < 3 * mib)); then
  if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=$((3 * mib))m tmpfs "$shm" 2>/dev/null; then
    mounts+=("$shm")
  else
    mib=$(($(free_mib "$shm") / 3))
  fi
fi
if [[ $(stat -c %d "$disk") == $(stat -c %d "$shm") ]]; then
  echo "move: the build folder lies on the same file system as the tmpfs" >&2
  exit 1
fi
mkdir "$disk/files" "$shm/files"
# Goals: onto a disk, beside the peer that flushes the same; onto a tmpfs,
# where nothing is flushed, beside cp + rm. The other rows are information.
"$bench" "$mib" "$rounds" "tmpfs -> disk" "$shm/files" "$disk/files" "<= 0.90" "-"
"$bench" "$mib" "$rounds" "disk -> tmpfs" "$disk/files" "$shm/files" "-" "<= 1.00"

ext4=$disk/ext4
mkdir "$ext4"
if [[ $(id -u) == 0 ]] && truncate -s $((3 * mib + 64))M "$disk/ext4.img" &&
  mkfs.ext4 -q -F "$disk/ext4.img" && mount -o loop "$disk/ext4.img" "$ext4" 2>/dev/null; then
  mounts=("$ext4" "${mounts[@]}")
  "$bench" "$mib" "$rounds" "tmpfs -> loop ext4" "$shm/files" "$ext4" "-" "-"
  "$bench" "$mib" "$rounds" "loop ext4 -> tmpfs" "$ext4" "$shm/files" "-" "-"
else
  echo "move: no loop-mounted ext4 image here (needs root and a loop device); skipped"
fi
