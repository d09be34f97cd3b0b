#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing)
# needs, only when some are missing. Runs as root on CI; uses sudo otherwise.
set -euo pipefail

build_pkgs=(
  build-essential cmake pkg-config
  qt6-base-dev libqt6opengl6-dev libgl-dev
  libmpv-dev
)
test_pkgs=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick libgl1-mesa-dri
  ffmpeg mpv lame vorbis-tools id3v2 python3-mutagen
  libtag1-dev clang libclang-rt-14-dev
  locales exfat-fuse exfatprogs fuse3 util-linux findutils e2fsprogs
  desktop-file-utils appstream dpkg-dev binutils
)

pkgs=("${build_pkgs[@]}")
if [[ "${1:-}" == "--test" ]]; then
  pkgs+=("${test_pkgs[@]}")
fi

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update
  as_root apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" == "--test" ]]; then
  # The 12-hour (en_US) and 24-hour (ru_RU) time formats are both exercised.
  need_gen=0
  for l in en_US.utf8 ru_RU.utf8; do
    locale -a 2>/dev/null | grep -qx "$l" || need_gen=1
  done
  if ((need_gen)); then
    for l in "en_US.UTF-8 UTF-8" "ru_RU.UTF-8 UTF-8"; do
      grep -qx "$l" /etc/locale.gen 2>/dev/null || echo "$l" | as_root tee -a /etc/locale.gen >/dev/null
    done
    as_root locale-gen
  fi
fi
