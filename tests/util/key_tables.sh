#!/usr/bin/env bash
# The README's key tables are those of data/keys.tsv, and the manual page
# made from the README holds every key of every table.
set -euo pipefail
root=$1
bash "$root/scripts/keys.sh" --check
man=$(awk -f "$root/data/man/readme_keys.awk" "$root/README.md")
missing=0
while IFS=$'\t' read -r table key _; do
  [[ $table == '#'* || $table == @* || -z $table ]] && continue
  roff_key=${key//\`/}
  grep -qxF "\\fB${roff_key}\\fR" <<<"$man" || { echo "manual page lacks the key: $key" >&2; missing=1; }
done <"$root/data/keys.tsv"
exit $missing
