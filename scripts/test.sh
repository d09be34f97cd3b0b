#!/usr/bin/env bash
# Installs what building and testing need, builds, runs the fuzzers and
# benchmarks at smoke size, then every test. Headless throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
# Built for /usr, so the package the tests build is a proper Debian one.
bash scripts/build.sh -DSORTELKA_TESTS=ON -DCMAKE_INSTALL_PREFIX=/usr
export QT_QPA_PLATFORM=offscreen
if [[ -f scripts/fuzz.sh ]]; then bash scripts/fuzz.sh 20; fi
bash bench/run.sh --smoke
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
