#!/usr/bin/env bash
# The program carries nothing of the tests: no_test_seams.sh <program>.
# The tests' seams live in test builds and test sources, and what only the
# tests call is left out by the linker; a name of either in the program's
# symbols means one of them came back.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
program=$1

seams=(
  SetClaimHookForTests MoveFileNoReplaceWithCopyFault   # the move's test build
  BeepHook BeepsSoFar                                   # the counted beep
  TargetHolds                                           # the slow look, now a stopped share
  MpvGraphSeams EngineVolume EnginePaused EnginesCreated  # the graph's test build
  OpenedAhead ReadyAhead afterEvent AfterEvent
  'FindFiles(' FindFilesInSubDirs FindFilesForMasks     # the walk the tests check against
  ForTests SORTELKA_TEST_SEAMS
)
symbols=$(nm -C "$program")
[[ -n "$symbols" ]] || fail "$program has no symbols to look at"
found=()
for name in "${seams[@]}"; do
  grep -qF -- "$name" <<<"$symbols" && found+=("$name")
done
# A seam that is a data member (an option, a counter) names no symbol; the
# debug information, where the program has it, names it still.
members=(afterEvent enginesCreated_)
if names=$(readelf -p .debug_str "$program" 2>/dev/null) && [[ -n "$names" ]]; then
  for name in "${members[@]}"; do
    grep -qw -- "$name" <<<"$names" && found+=("$name")
  done
fi
(( ${#found[@]} == 0 )) || fail "test seams in $program: ${found[*]}"
echo "none of $(( ${#seams[@]} + ${#members[@]} )) test seams in $program"
