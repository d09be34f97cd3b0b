#!/usr/bin/env bash
# Delete -> next row selected in the main window, on lists of 10k, 100k and
# 1M rows against 100 rows, the files on a tmpfs.
set -euo pipefail
bin=${SORTELKA_BUILD_DIR:-build}/bench/delete_bench
tmpfs=/dev/shm
[[ $(stat -f -c %T "$tmpfs" 2>/dev/null) == tmpfs ]] || tmpfs=${TMPDIR:-/tmp}
if [[ "${1:-full}" == smoke ]]; then
  "$bin" "$tmpfs" 3 100 2000
else
  "$bin" "$tmpfs" 15 100 10000 100000 1000000
fi
