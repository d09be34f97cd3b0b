#!/usr/bin/env bash
# A session sorted with the digit keys into five target folders (one on
# another file system) beside the same session with Delete alone, each
# Delete into a folder beside the digit's for that file; then the same with
# all five on the source's tmpfs.
set -euo pipefail
bin=${SORTELKA_BUILD_DIR:-build}/bench/targets_bench
tmpfs=/dev/shm
[[ $(stat -f -c %T "$tmpfs" 2>/dev/null) == tmpfs ]] || tmpfs=${TMPDIR:-/tmp}
# Another file system than the tmpfs: the build folder's, or /tmp's.
other=$(cd "$(dirname "$bin")" && pwd)
[[ $(stat -c %d "$other") != $(stat -c %d "$tmpfs") ]] || other=/tmp
files=1000
[[ ${1:-full} == smoke ]] && files=30
"$bin" "$tmpfs" "$other" "$files"
# The same with no move that copies.
"$bin" "$tmpfs" "$tmpfs" "$files"
