#!/usr/bin/env bash
# Checks an installed tree: check_tree.sh <root> <prefix> <version>. The
# program, its desktop entry, icons and AppStream metadata must be under
# <root><prefix>, valid, and name each other consistently.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$1 prefix=$2 version=$3
p="$root$prefix"

[[ -x "$p/bin/sortelka" ]] || fail "no executable $prefix/bin/sortelka"

desktop="$p/share/applications/sortelka.desktop"
[[ -f "$desktop" ]] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ "$(key Name)" == "$kTitle" ]] || fail "desktop entry Name is \"$(key Name)\""
[[ -n "$(key GenericName)" ]] || fail "desktop entry has no GenericName"
[[ "$(key Terminal)" == false ]] || fail "desktop entry must say Terminal=false"
[[ "$(key Categories)" == *AudioVideo* ]] || fail "desktop entry is not in AudioVideo"
exec_name=$(key Exec | cut -d' ' -f1)
[[ -x "$p/bin/$exec_name" ]] || fail "Exec names \"$exec_name\", not an installed program"

icon=$(key Icon)
hicolor="$p/share/icons/hicolor"
[[ -f "$hicolor/scalable/apps/$icon.svg" ]] || fail "no scalable icon $icon.svg"
for size in 16 24 32 48 64 128 256; do
  png="$hicolor/${size}x${size}/apps/$icon.png"
  [[ -f "$png" ]] || fail "no ${size}px icon"
  # Width and height are the big-endian words at bytes 16..23 of a PNG.
  read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [[ "$w $h" == "$size $size" ]] || fail "the ${size}px icon is ${w}x${h}"
done

metainfo=$(ls "$p"/share/metainfo/*.metainfo.xml)
[[ $(wc -l <<<"$metainfo") -eq 1 ]] || fail "expected one metainfo file, found: $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[[ "$(basename "$metainfo")" == "$id.metainfo.xml" ]] || fail "metainfo file is not named after its id $id"
grep -q "<launchable type=\"desktop-id\">sortelka.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch sortelka.desktop"
grep -q "<icon type=\"stock\">$icon</icon>" "$metainfo" || fail "metainfo icon is not $icon"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
grep -q '<summary xml:lang="ru">' "$metainfo" || fail "metainfo has no Russian summary"
echo "tree under $prefix is complete and valid"
