#!/usr/bin/env bash
# `cmake --install` into a staging folder puts every file in place.
# installed_files.sh <build folder> <prefix> <version>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
build=$1 prefix=$2 version=$3
make_scratch
DESTDIR="$T/stage" cmake --install "$build" >"$T/install.log" || fail "cmake --install: $(cat "$T/install.log")"
bash "$here/check_tree.sh" "$T/stage" "$prefix" "$version"
