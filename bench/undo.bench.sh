#!/usr/bin/env bash
# Ctrl+Z at a long file list beside the Delete that it reverses.
set -euo pipefail
rows=100000 rounds=101
[[ "${1:-full}" == smoke ]] && rows=2000 rounds=21
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"${SORTELKA_BUILD_DIR:-build}/bench/undo_bench" "$dir" "$rows" "$rounds"
