#!/usr/bin/env bash
# The program unpacked from the package starts on a bare X server, shows
# its main window, stays up, and ends cleanly when the window manager
# closes that window. Unpacked away from the install prefix it is a
# portable copy: ops.txt goes beside it.
# package_starts.sh <package folder> <prefix>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$1 prefix=$2
make_scratch
unpack_package "$out"
bin="$T/root$prefix/bin"
[[ "$bin" != "$prefix/bin" ]] || fail "unpacked onto the prefix itself"
mkdir "$T/home"
start_x
run_and_close env -u XDG_CONFIG_HOME HOME="$T/home" QT_QPA_PLATFORM=xcb "$bin/sortelka"

[[ -f "$bin/ops.txt" ]] || fail "no ops.txt beside the unpacked program after it closed"
grep -q "^EditDir.Text=$bin/"$'\r'"\$" "$bin/ops.txt" ||
  fail "ops.txt does not keep the start folder: $(cat -A "$bin/ops.txt")"
[[ ! -e "$T/home/.config/sortelka" ]] || fail "a portable copy wrote to the configuration folder"
echo "window came up and closed; settings written beside the program"
