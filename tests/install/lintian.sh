#!/usr/bin/env bash
# lintian, pedantic and with its informational tags, finds nothing in the
# source package, the .changes and the binary packages: every tag is
# either mended or overridden. An override must have its reason written in
# the comment above it (one comment may cover the overrides that follow it
# up to a blank line).
# lintian.sh <package folder> <debian folder>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$1 debian=$2
command -v lintian >/dev/null || fail "no lintian (scripts/deps.sh --test installs it)"

for overrides in "$debian"/*.lintian-overrides "$debian"/source/lintian-overrides; do
  reason=0
  while IFS= read -r line; do
    case $line in
      "") reason=0 ;;
      \#*) reason=1 ;;
      *) ((reason)) || fail "override without a reason above it in $overrides: $line" ;;
    esac
  done <"$overrides"
done

changes=("$out"/*.changes)
[[ ${#changes[@]} -eq 1 && -f "${changes[0]}" ]] || fail "expected one .changes in $out"
# The .changes names the .dsc and every .deb; lintian checks them all.
grep -q '\.dsc$' "${changes[0]}" || fail "the .changes holds no source package"
status=0
report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "${changes[0]}" 2>&1) ||
  status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
[[ -n "$report" ]] && echo "$report"
((status == 0)) || fail "lintian reports tags (exit $status)"
if grep -E '^[EWIP]: ' <<<"$report"; then fail "lintian reports the tags above"; fi
echo "lintian --pedantic --display-info: nothing on $(sed -n 's/^Files:.*//; /^ [0-9a-f]\{32\} /s/.* //p' "${changes[0]}" | paste -sd ' ')"
