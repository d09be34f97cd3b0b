#!/usr/bin/env bash
# Builds the compressed manual page from its template, with the key tables
# taken from the README.
# make_manpage.sh <template> <README.md> <version> <date> <output .gz>
set -euo pipefail
here=$(dirname "$0")
template=$1 readme=$2 version=$3 date=$4 out=$5
keys=$(awk -f "$here/readme_keys.awk" "$readme")
[[ -n "$keys" ]] || { echo "no key tables in $readme" >&2; exit 1; }
while IFS= read -r line; do
  case $line in
    @KEYBOARD@) printf '%s\n' "$keys" ;;
    *) line=${line//@VERSION@/$version}; printf '%s\n' "${line//@DATE@/$date}" ;;
  esac
done <"$template" | gzip -9n >"$out.tmp"
mv "$out.tmp" "$out"
