#!/usr/bin/env bash
# Installs what building and testing need, builds with warnings as errors,
# and runs every test first, so that a failing one shows within a minute;
# then the fuzzers and the benchmarks at smoke size. Fails when any of the
# three fails. Headless throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
# Built for /usr, so the package the tests build is a proper Debian one.
bash scripts/build.sh -DSORTELKA_TESTS=ON -DSORTELKA_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr
export QT_QPA_PLATFORM=offscreen
readonly kTestTimeout=600  # seconds for any one test
failed=()
ctest_log=$(mktemp)
trap 'rm -f "$ctest_log"' EXIT
(cd build && ctest --output-on-failure -j"$(nproc)" --timeout "$kTestTimeout" -LE bench) |
  tee "$ctest_log" || failed+=(tests)
bash scripts/fuzz.sh 20 || failed+=(fuzzing)
bash bench/run.sh --smoke || failed+=(benchmarks)
# The tests' own summary last, so that it is not lost above the fuzzing and
# the benchmarks.
echo "test.sh: $(grep -E 'tests passed|tests failed' "$ctest_log" | tail -n 1)"
if ((${#failed[@]})); then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
