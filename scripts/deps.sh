#!/usr/bin/env bash
# Installs the Debian packages that building and running (and, with --test,
# testing and packaging) need, only when some are missing. Works from a
# minimal Debian 12 with nothing but the checkout; runs as root on CI and
# uses sudo otherwise. Waits for another apt run (unattended upgrades) to
# release the dpkg lock instead of failing.
set -euo pipefail

build_pkgs=(
  build-essential cmake pkg-config dpkg-dev
  qt6-base-dev libqt6opengl6-dev libgl-dev
  libmpv-dev libasound2-dev libxcb-xkb-dev
)
# What the program loads at run time besides its shared libraries: Qt's
# Wayland platform plugin and Qt's own translations.
run_pkgs=(qt6-wayland qt6-translations-l10n)
test_pkgs=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick libgl1-mesa-dri
  weston
  at-spi2-core dbus-daemon dbus-bin python3-pyatspi qt6-base-private-dev
  ffmpeg mpv lame vorbis-tools id3v2 python3-mutagen
  libtag1-dev clang libclang-rt-14-dev
  locales exfat-fuse exfatprogs fuse3 util-linux findutils e2fsprogs
  desktop-file-utils appstream binutils file lintian man-db debhelper
  stress-ng  # the tests under a full CPU load
)

pkgs=("${build_pkgs[@]}" "${run_pkgs[@]}")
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

apt() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt update
  apt install -y --no-install-recommends "${missing[@]}"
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
