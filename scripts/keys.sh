#!/usr/bin/env bash
# Rewrites the README's key tables from data/keys.tsv; with --check, only
# says whether they differ (exit 1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
new=$(awk -F '\t' -f "$root/data/keys.awk" "$root/data/keys.tsv" "$root/README.md")
if [[ ${1:-} == --check ]]; then
  diff -u "$root/README.md" <(printf '%s\n' "$new") >&2 ||
    { echo "the README's key tables differ from data/keys.tsv: run scripts/keys.sh" >&2; exit 1; }
  exit 0
fi
printf '%s\n' "$new" >"$root/README.md.tmp"
mv "$root/README.md.tmp" "$root/README.md"
