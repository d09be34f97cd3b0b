#!/usr/bin/env bash
# The package holds the whole installed tree, says what it is, depends on
# the package of every shared library the program needs and recommends
# what the program loads only where present.
# package_contents.sh <package folder> <prefix> <version>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$1 prefix=$2 version=$3
make_scratch
unpack_package "$out"
bash "$here/check_tree.sh" "$T/root" "$prefix" "$version"

field() { dpkg-deb -f "$DEB" "$1"; }
[[ "$(field Package)" == sortelka ]] || fail "Package: $(field Package)"
# A native package: the project's version, no Debian revision.
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version), the project is $version"
[[ "$(field Architecture)" == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
for f in Maintainer Section Priority Description; do
  [[ -n "$(field "$f")" ]] || fail "no $f field"
done

latest=$(zcat "$T/root$prefix/share/doc/sortelka/changelog.gz" | head -1)
[[ "$latest" == "sortelka ($version) "* ]] || fail "the changelog's latest entry is: $latest"

depends=$(field Depends)
echo "Depends: $depends"
[[ -n "$depends" ]] || fail "no Depends: the shared library dependencies were not computed"
package_names() { echo " $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$1" | tr -s ' ') "; }
names=$(package_names "$depends")
# Loaded at run time where present, not linked: the Wayland platform plugin
# and Qt's translations. The program runs without them (on X11, with Qt's
# texts in English), so they are recommended, as Debian's Qt programs do.
recommends=$(package_names "$(field Recommends)")
for pkg in qt6-wayland qt6-translations-l10n; do
  [[ "$recommends" == *" $pkg "* ]] || fail "Recommends does not name $pkg: $(field Recommends)"
  [[ "$names" != *" $pkg "* ]] || fail "Depends names $pkg, which the program only loads where present"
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
# Stripped, with the compiler's notes gone too; the symbols went into the
# -dbgsym package.
sections=$(readelf -SW "$bin")
for section in .comment .symtab .debug_info; do
  if grep -qF " $section " <<<"$sections"; then fail "the program keeps its $section section"; fi
done
debug_id=$(readelf -n "$bin" | awk '/Build ID:/ { print $3 }')
[[ -n "$debug_id" ]] || fail "the program has no build id"
dbgsym=$(dpkg-deb -c "$out/sortelka-dbgsym_${version}_$(field Architecture).deb")
grep -q "usr/lib/debug/.build-id/${debug_id:0:2}/${debug_id:2}.debug" <<<"$dbgsym" ||
  fail "the -dbgsym package holds no symbols for build id $debug_id"
echo "stripped; the symbols are in the -dbgsym package"
