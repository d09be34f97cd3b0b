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
echo
bash bench/table.sh <"$lines"
