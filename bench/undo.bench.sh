#!/usr/bin/env bash
# Ctrl+Z at a long file list beside the Delete that it reverses, the files
# on a tmpfs as in the Delete benchmark.
set -euo pipefail
rows=100000 rounds=101
[[ "${1:-full}" == smoke ]] && rows=2000 rounds=21
base=/dev/shm
[[ $(stat -f -c %T "$base" 2>/dev/null) == tmpfs ]] || base=${TMPDIR:-/tmp}
dir=$(mktemp -d "$base/sortelka-undo-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"${SORTELKA_BUILD_DIR:-build}/bench/undo_bench" "$dir" "$rows" "$rounds"
