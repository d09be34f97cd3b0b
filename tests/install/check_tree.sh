#!/usr/bin/env bash
# Checks an installed tree: check_tree.sh <root> <prefix> <version>. The
# program, its desktop entry, icons and AppStream metadata must be under
# <root><prefix>, valid, and name each other consistently.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$1 prefix=$2 version=$3
p="$root$prefix"

[[ -x "$p/bin/sortelka" ]] || fail "no executable $prefix/bin/sortelka"

metainfo=$(ls "$p"/share/metainfo/*.metainfo.xml)
[[ $(wc -l <<<"$metainfo") -eq 1 ]] || fail "expected one metainfo file, found: $metainfo"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[[ "$id" =~ ^[a-z0-9]+(\.[a-z0-9_]+)+$ ]] || fail "AppStream id \"$id\" is not lowercase reverse-DNS"
[[ "$id" == "$kAppId" ]] || fail "AppStream id is $id, the program names its desktop file $kAppId"

desktop="$p/share/applications/$id.desktop"
[[ -f "$desktop" ]] || fail "no desktop entry named after the AppStream id: $(ls "$p/share/applications")"
[[ -z "$(desktop-file-validate "$desktop" 2>&1)" ]] ||
  fail "desktop-file-validate: $(desktop-file-validate "$desktop" 2>&1)"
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

report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) ||
  fail "appstreamcli validate --pedantic: $report"
[[ "$report" == "✔ Validation was successful." ]] || fail "appstreamcli validate --pedantic reports: $report"
[[ "$(basename "$metainfo")" == "$id.metainfo.xml" ]] || fail "metainfo file is not named after its id $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $id.desktop"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" ||
  fail "metainfo does not say GPL-3.0-or-later"
grep -q "<icon type=\"stock\">$icon</icon>" "$metainfo" || fail "metainfo icon is not $icon"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
grep -q '<summary xml:lang="ru">' "$metainfo" || fail "metainfo has no Russian summary"
# The manual page and the Debian documents, compressed as Debian wants them
# (gzip -9, no name or time stamp inside).
man="$p/share/man/man1/sortelka.1.gz"
doc="$p/share/doc/sortelka"
for gz in "$man" "$doc/changelog.gz"; do
  [[ -f "$gz" ]] || fail "no $gz"
  gzip -t "$gz" || fail "$gz is not gzip"
  [[ "$(od -An -tx1 -j4 -N4 "$gz" | tr -d ' ')" == 00000000 ]] || fail "$gz holds a time stamp"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
  fail "$doc/copyright is not machine-readable"
grep -q '^License: GPL-3+$' "$doc/copyright" || fail "$doc/copyright does not say GPL-3+"
page=$(MANWIDTH=200 man -l "$man" 2>/dev/null) || fail "man cannot show $man"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS"; do
  grep -q "^$section\$" <<<"$page" || fail "the manual page has no $section section"
done
# How to start it: the menu entry's name and the command.
for text in ops.txt SORTELKA_DEBUG Shift+Insert F1 Esc "$kTitle" "typing sortelka"; do
  grep -q -- "$text" <<<"$page" || fail "the manual page does not mention $text"
done
echo "tree under $prefix is complete and valid"
