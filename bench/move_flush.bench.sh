#!/usr/bin/env bash
# A move of a large file beside cp + sync FILE DIR + rm, in both directions
# between a tmpfs and the build's disk, and, as root, between a tmpfs and an
# ext4 image mounted through a loop device.
set -euo pipefail
size=${1:-full}
build_dir=${SORTELKA_BUILD_DIR:-build}
case "$size" in
  full) mib=1024 rounds=7 ;;
  *) mib=4 rounds=3 ;;
esac
bench=$build_dir/bench/move_flush_bench
disk=$(mktemp -d "$build_dir/move-flush-bench.XXXXXX")
shm=$(mktemp -d /dev/shm/move-flush-bench.XXXXXX)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" || true; done
  rm -rf "$disk" "$shm"
}
trap cleanup EXIT

# Two files lie on each side at a time.
free_mib() { echo $(($(df --output=avail -k "$1" | tail -1) / 1024)); }
if (($(free_mib "$shm") < 3 * mib)); then
  if [[ $(id -u) == 0 ]] && mount -t tmpfs -o size=$((3 * mib))m tmpfs "$shm" 2>/dev/null; then
    mounts+=("$shm")
  else
    mib=$(($(free_mib "$shm") / 3))
  fi
fi
if [[ $(stat -c %d "$disk") == $(stat -c %d "$shm") ]]; then
  echo "move flush: the build folder lies on the same file system as the tmpfs" >&2
  exit 1
fi
mkdir "$disk/files" "$shm/files"
"$bench" "tmpfs -> disk" "$mib" "$rounds" "$shm/files" "$disk/files"
"$bench" "disk -> tmpfs" "$mib" "$rounds" "$disk/files" "$shm/files"

ext4=$disk/ext4
mkdir "$ext4"
if [[ $(id -u) == 0 ]] && truncate -s $((3 * mib + 64))M "$disk/ext4.img" &&
  mkfs.ext4 -q -F "$disk/ext4.img" && mount -o loop "$disk/ext4.img" "$ext4" 2>/dev/null; then
  mounts=("$ext4" "${mounts[@]}")
  "$bench" "tmpfs -> loop ext4" "$mib" "$rounds" "$shm/files" "$ext4"
  "$bench" "loop ext4 -> tmpfs" "$mib" "$rounds" "$ext4" "$shm/files"
else
  echo "move flush: no loop-mounted ext4 image here (needs root and a loop device); skipped"
fi
