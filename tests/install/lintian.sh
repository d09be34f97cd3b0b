#!/usr/bin/env bash
# lintian finds no error and no warning in the package. An override must
# have its reason written in the comment above it (one comment may cover
# the overrides that follow it up to a blank line).
# lintian.sh <package folder> <overrides file>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$1 overrides=$2
command -v lintian >/dev/null || fail "no lintian (scripts/deps.sh --test installs it)"

reason=0
while IFS= read -r line; do
  case $line in
    "") reason=0 ;;
    \#*) reason=1 ;;
    *) ((reason)) || fail "override without a reason above it: $line" ;;
  esac
done <"$overrides"

debs=("$out"/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one package in $out"
status=0
report=$(lintian --fail-on error,warning --display-info "${debs[0]}" 2>&1) ||
  status=$?
echo "$report"
((status == 0)) || fail "lintian reports errors or warnings (exit $status)"
if grep -E '^[EW]: ' <<<"$report"; then fail "lintian reports the lines above"; fi
echo "lintian: no errors, no warnings"
