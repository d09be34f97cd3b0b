#!/usr/bin/env bash
# Configures and builds into build/ (or $SORTELKA_BUILD_DIR). The configure
# log is kept quiet unless configuring fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SORTELKA_BUILD_DIR:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$log"; then
  cat "$log" >&2
  echo "build.sh: configuring $build_dir failed (cmake's output above)" >&2
  exit 1
fi
cmake --build "$build_dir" -j"$(nproc)"
