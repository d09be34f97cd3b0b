#!/usr/bin/env bash
# Runs every benchmark beside its peer, then prints one table of every
# figure: ours, the peer's, the ratio, the goal and whether it is met.
# --smoke: tiny sizes, only to show that each one works; --drop-caches:
# see move.bench.sh. Each
# bench/*.bench.sh prints one line per figure:
#   <figure>: ours <o>, peer <p>, ratio <r>, goal <g>
set -euo pipefail
cd "$(dirname "$0")/.."
size=full
for arg in "$@"; do
  case "$arg" in
    --smoke) size=smoke ;;
    # As root, the move benchmark drops the page cache before each timed
    # move (at full size only), so that no peer reads a cached source.
    --drop-caches) export SORTELKA_BENCH_DROP_CACHES=1 ;;
    *) echo "usage: $0 [--smoke] [--drop-caches]" >&2; exit 2 ;;
  esac
done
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
