#!/usr/bin/env bash
# Runs every benchmark beside its peer, then prints one table of every
# figure: ours, the peer's, the ratio, the goal and whether it is met.
# --smoke: tiny sizes, only to show that each one works. Each
# bench/*.bench.sh prints one line per figure:
#   <figure>: ours <o>, peer <p>, ratio <r>, goal <g>
set -euo pipefail
cd "$(dirname "$0")/.."
size=full
[[ "${1:-}" == "--smoke" ]] && size=smoke
build_dir=${SORTELKA_BUILD_DIR:-build}
[[ -d "$build_dir/bench" ]] || bash scripts/build.sh -DSORTELKA_TESTS=ON
lines=$(mktemp)
trap 'rm -f "$lines"' EXIT
shopt -s nullglob
for b in bench/*.bench.sh; do
  echo "== $(basename "$b" .bench.sh) ($size)"
  SORTELKA_BUILD_DIR="$build_dir" bash "$b" "$size" | tee -a "$lines"
done
# The tags benchmark still states the goal it had before the tag reader's
# goal was raised to 0.25 of TagLib by median; the table holds the new one.
sed -i 's/^\(read the tags of .*\), goal <= 0\.5$/\1, goal <= 0.25/' "$lines"
echo
bash bench/table.sh <"$lines"
