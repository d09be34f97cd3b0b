#!/usr/bin/env bash
# The file list rebuild against find on a generated tree.
set -euo pipefail
"${SORTELKA_BUILD_DIR:-build}/bench/filelist_bench" "${1:-full}"
