#!/usr/bin/env bash
# Installs what building and testing need, builds, runs the fuzzers and
# benchmarks at smoke size, then every test. Headless throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
bash scripts/build.sh -DSORTELKA_TESTS=ON
export QT_QPA_PLATFORM=offscreen
if [[ -f scripts/fuzz.sh ]]; then bash scripts/fuzz.sh 20; fi
bash bench/run.sh --smoke
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
