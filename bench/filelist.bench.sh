#!/usr/bin/env bash
# The file list rebuild against find on generated trees.
set -euo pipefail
bin=${SORTELKA_BUILD_DIR:-build}/bench/filelist_bench
if [[ "${1:-full}" == smoke ]]; then
  "$bin" 2000 200 1 -
else
  "$bin" 100000 10000 5 -
  "$bin" 1000000 100000 5 "<= 0.50"
fi
