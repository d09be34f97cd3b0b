#!/usr/bin/env bash
# Configures and builds into build/ (or $SORTELKA_BUILD_DIR). Of cmake's
# configure output only what is not a "-- " status line shows, unless
# configuring fails: then all of it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SORTELKA_BUILD_DIR:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: configuring $build_dir failed (cmake's output above)" >&2
  exit 1
fi
grep -v '^-- ' "$log" >&2 || true
cmake --build "$build_dir" -j"$(nproc)"
