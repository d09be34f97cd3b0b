#!/usr/bin/env bash
# The installed program, run by a user who cannot write its folder, keeps
# ops.txt in that user's configuration folder.
#
# The program recognises its installed copy by its own path (the link
# /proc/self/exe, which a symbolic link cannot fake), so the package's
# files must really sit at the prefix. A private mount namespace lays the
# package's bin over the prefix's bin, read-only, for this test alone; the
# program then runs as nobody (65534), who owns neither that folder nor
# anything in it. Needs root (mounts, and setpriv).
# settings_in_config_folder.sh <package folder> <prefix>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$1 prefix=$2
readonly kSkip=77
bin="$prefix/bin"

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: needs root to mount the package over $bin"
  exit $kSkip
fi
make_scratch
mkdir "$T/probe"
if ! unshare -m sh -c "mount -t overlay overlay -o 'lowerdir=$T/probe:$bin' '$bin'" 2>"$T/mount.log"; then
  echo "SKIP: cannot mount an overlay over $bin: $(cat "$T/mount.log")"
  exit $kSkip
fi

unpack_package "$out"
[[ -x "$T/root$bin/sortelka" ]] || fail "the package has no $bin/sortelka"

as_nobody_installed() {
  unshare -m sh -c 'mount -t overlay overlay -o "lowerdir=$1:$2" "$2" && shift 2 && exec "$@"' \
    sh "$T/root$bin" "$bin" setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}

as_nobody_installed test -x "$bin/sortelka" || fail "the package's program is not at $bin"
if as_nobody_installed test -w "$bin"; then fail "nobody can write $bin: the case is not tested"; fi

install -d -o 65534 -g 65534 "$T/home" "$T/xdg" "$T/media"
start_x

# 1. Started the way a menu starts it, from the desktop entry's Exec line
# (field codes dropped) on a PATH that has only the prefix's bin.
# No XDG_CONFIG_HOME: ~/.config/sortelka/ops.txt, the folders made on the way.
read -ra exec_line < <(sed -n 's/^Exec=//p' "$T/root$prefix/share/applications/$kAppId.desktop" | sed 's/ %[a-zA-Z]//g')
run_and_close as_nobody_installed env -u XDG_CONFIG_HOME HOME="$T/home" QT_QPA_PLATFORM=xcb PATH="$bin" "${exec_line[@]}"
ops="$T/home/.config/sortelka/ops.txt"
[[ -f "$ops" ]] || fail "no $ops after exit; $(cat "$T/program.log")"
[[ "$(stat -c %u "$ops")" == 65534 ]] || fail "ops.txt is not the user's own"
# Started without ops.txt: the source folder is the home, not the program's system folder.
grep -q "^EditDir.Text=$T/home"$'\r'"\$" "$ops" || fail "ops.txt: $(cat -A "$ops")"
[[ ! -e "$T/root$bin/ops.txt" ]] || fail "ops.txt was written beside the program"

# 2. XDG_CONFIG_HOME wins over HOME, for the read at start as for the write at exit.
mkdir "$T/xdg/sortelka"
printf 'EditDir.Text=%s/\r\nEditDelDir.Text=%s/\r\nEditMask.Text=*.mp3\r\nEditBibl.Text=%s/\r\n' \
  "$T/media" "$T/xdg" "$T/home" >"$T/xdg/sortelka/ops.txt"
cp "$T/xdg/sortelka/ops.txt" "$T/seed.txt"
chown -R 65534:65534 "$T/xdg/sortelka"
rm "$ops"
run_and_close as_nobody_installed env XDG_CONFIG_HOME="$T/xdg" HOME="$T/home" QT_QPA_PLATFORM=xcb "$bin/sortelka"
cmp "$T/seed.txt" "$T/xdg/sortelka/ops.txt" ||
  fail "the settings read from \$XDG_CONFIG_HOME did not come back: $(cat -A "$T/xdg/sortelka/ops.txt")"
[[ ! -e "$ops" ]] || fail "with XDG_CONFIG_HOME set, ops.txt still went to ~/.config"
echo "the installed program keeps its settings in the user's configuration folder"
