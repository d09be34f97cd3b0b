#!/usr/bin/env bash
# Installs what building needs, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh -DSORTELKA_TESTS=OFF
exec ./build/app/sortelka "$@"
