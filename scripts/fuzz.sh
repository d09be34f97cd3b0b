#!/usr/bin/env bash
# Fuzzes the tag readers and the undo journal's reader: builds their
# libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/, then runs each for SECONDS seconds (all at once), seeded
# with the tag test fixtures (a sample journal for the journal) and with the
# inputs of earlier findings (tests/fuzz/regressions).
# Prints the executions and findings of each; exits non-zero on a finding.
#
# Usage: scripts/fuzz.sh [SECONDS]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=build-fuzz
targets=(ID3v1 ID3v2 OggVorbis UndoJournal)

cmake -S . -B "$build_dir" -DSORTELKA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build_dir" -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Debian's python3 has mutagen; a python3 earlier on PATH may not.
python=/usr/bin/python3
[[ -x $python ]] || python=python3
"$python" tests/tags/make_fixtures.py "$work/seeds" >/dev/null

findings_dir="$build_dir/findings"
rm -rf "$findings_dir"
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus-$t" "$findings_dir/$t"
  seeds=$work/seeds dict=tests/fuzz/tags.dict
  [[ $t == UndoJournal ]] && seeds=tests/fuzz/journal_seeds dict=tests/fuzz/journal.dict
  # -malloc_limit_mb turns any allocation that follows a size field into a
  # finding; -timeout any input that takes a second into one.
  "$build_dir/tests/fuzz/fuzz_$t" "$work/corpus-$t" "$seeds" tests/fuzz/regressions \
    -max_total_time="$seconds" -timeout=1 -rss_limit_mb=1024 -malloc_limit_mb=64 \
    -max_len=262144 -dict="$dict" -print_final_stats=1 \
    -artifact_prefix="$findings_dir/$t/" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log" | tail -1)
  found=$(find "$findings_dir/$t" -type f | wc -l)
  echo "fuzz_$t: ${runs:-0} executions in ${seconds} s, $found findings (exit $rc)"
  if ((rc != 0 || found > 0)); then
    status=1
    grep -E 'ERROR|SUMMARY|invariant|Test unit written' "$work/$t.log" | head -20 || true
    echo "  findings kept in $findings_dir/$t/"
  fi
done
exit $status
