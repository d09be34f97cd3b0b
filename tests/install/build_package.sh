#!/usr/bin/env bash
# Builds the source and binary Debian packages afresh, the way a packager
# does, from a copy of the source tree (its build folders and anything git
# ignores left out): build_package.sh <source folder> <output folder>.
# The tests of the package build are left to ctest, which runs them all.
set -euo pipefail
src=$1 out=$2
rm -rf "$out"
tree="$out/tree/sortelka"
mkdir -p "$tree"
if git -C "$src" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar -c --null -T - -f -) | tar -x -C "$tree" -f -
else
  tar -c -C "$src" --exclude='./build*' --exclude=./.git -f - . | tar -x -C "$tree" -f -
fi
(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -Pnocheck) \
  >"$out/build.log" 2>&1 || { tail -n 50 "$out/build.log" >&2; exit 1; }
mv "$out"/tree/*.* "$out"/
rm -rf "$out/tree"
ls "$out"
