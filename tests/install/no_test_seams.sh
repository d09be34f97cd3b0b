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
  'FindFiles(' FindFilesInSubDirs FindFilesForMasks     # the walk the tests check against
  ForTests SORTELKA_TEST_SEAMS
)
symbols=$(nm -C "$program")
[[ -n "$symbols" ]] || fail "$program has no symbols to look at"
found=()
for name in "${seams[@]}"; do
  grep -qF -- "$name" <<<"$symbols" && found+=("$name")
done
(( ${#found[@]} == 0 )) || fail "test seams in $program: ${found[*]}"
echo "none of ${#seams[@]} test seams in $program"
