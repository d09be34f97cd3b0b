#!/usr/bin/env bash
# `cmake --install` for the package's prefix places exactly the files and
# links that the package holds.
# same_files.sh <build folder> <package folder> <package prefix>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
build=$1 out=$2 prefix=$3
make_scratch
DESTDIR="$T/stage" cmake --install "$build" --prefix "$prefix" >"$T/install.log" ||
  fail "cmake --install: $(cat "$T/install.log")"
(cd "$T/stage" && find . ! -type d | sed 's:^\./:/:' | sort) >"$T/installed"
unpack_package "$out"
(cd "$T/root" && find . ! -type d | sed 's:^\./:/:' | sort) >"$T/packaged"
diff -u "$T/installed" "$T/packaged" || fail "cmake --install and the package differ (- installed, + packaged)"
echo "$(wc -l <"$T/installed") files, the same in both"
