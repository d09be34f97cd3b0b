#!/usr/bin/env bash
# What holding the window costs a move that is only a rename.
set -euo pipefail
rounds=2000
[[ "${1:-full}" == smoke ]] && rounds=200
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"${SORTELKA_BUILD_DIR:-build}/bench/move_progress_bench" "$dir" "$rounds"
