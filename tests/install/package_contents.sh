#!/usr/bin/env bash
# The package holds the whole installed tree, says what it is, and depends
# on the package of every shared library the program needs.
# package_contents.sh <package folder> <prefix> <version> <maintainer>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$1 prefix=$2 version=$3 maintainer=$4
make_scratch
unpack_package "$out"
bash "$here/check_tree.sh" "$T/root" "$prefix" "$version"

field() { dpkg-deb -f "$DEB" "$1"; }
[[ "$(field Package)" == sortelka ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version-1" ]] || fail "Version: $(field Version)"
[[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
for f in Maintainer Section Description; do
  [[ -n "$(field "$f")" ]] || fail "no $f field"
done

[[ "$(field Maintainer)" == "$maintainer" ]] || fail "Maintainer: $(field Maintainer), configured: $maintainer"
latest=$(zcat "$T/root$prefix/share/doc/sortelka/changelog.Debian.gz" | head -1)
[[ "$latest" == "sortelka ($version-1) "* ]] || fail "the changelog's latest entry is: $latest"

depends=$(field Depends)
echo "Depends: $depends"
[[ -n "$depends" ]] || fail "no Depends: the shared library dependencies were not computed"
names=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends" | tr -s ' ') "
# Loaded at run time, not linked: the Wayland platform plugin and Qt's translations.
for pkg in qt6-wayland qt6-translations-l10n; do
  [[ "$names" == *" $pkg "* ]] || fail "Depends does not name $pkg"
done
needed=$(objdump -p "$T/root$prefix/bin/sortelka" | awk '$1 == "NEEDED" { print $2 }')
[[ -n "$needed" ]] || fail "objdump shows no NEEDED libraries"
for lib in $needed; do
  found=0
  for pkg in $(dpkg -S "*/$lib" 2>/dev/null | sed 's/[:,].*//' | sort -u); do
    [[ "$names" == *" $pkg "* ]] && found=1
  done
  ((found)) || fail "Depends names no package that holds $lib"
done
echo "every needed library is covered"

# Debian's hardening flags: PIE, full RELRO with immediate binding, the
# stack protector and the fortified libc calls.
bin="$T/root$prefix/bin/sortelka"
readelf -h "$bin" | grep -q 'Type: *DYN' || fail "the program is not position-independent"
readelf -l "$bin" | grep -q GNU_RELRO || fail "the program has no RELRO segment"
readelf -d "$bin" | grep -q 'BIND_NOW' || fail "the program does not bind immediately"
symbols=$(nm -D "$bin")
grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program was built without the stack protector"
grep -Eq '__[a-z]+printf_chk' <<<"$symbols" || fail "the program was built without _FORTIFY_SOURCE"
echo "hardened: PIE, RELRO, BIND_NOW, stack protector, fortified calls"
