#!/usr/bin/env bash
# The journal at its bound (16 MiB): its load before the window shows and
# its trim, on the disk of the user's state folder (TMPDIR, not tmpfs).
set -euo pipefail
bytes=$((16 << 20)) rounds=11
[[ "${1:-full}" == smoke ]] && bytes=$((256 << 10)) rounds=3
dir=$(mktemp -d "${TMPDIR:-/tmp}/sortelka-journal-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"${SORTELKA_BUILD_DIR:-build}/bench/journal_bench" "$dir" "$bytes" "$rounds"
