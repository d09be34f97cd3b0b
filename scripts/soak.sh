#!/usr/bin/env bash
# Runs the random sorting session for longer than the test command does:
#   scripts/soak.sh [actions] [files] [seed]
# Afterwards every file must exist exactly once and nothing be replaced.
# Then the undo sessions at the same length: every move undone must give back
# the tree as it was, also with the program killed along the way. Last, the
# moves raced and killed, SORTELKA_RACE_ROUNDS times per case; the sorting
# move killed at every step, and two programs on one journal (one killed at
# a random moment, SORTELKA_RACE_ROUNDS files each) over and over.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${SORTELKA_BUILD_DIR:-build}
[[ -x "$build_dir/tests/app/app_tests" && -x "$build_dir/tests/platform/move_race_tests" &&
   -x "$build_dir/tests/util/util_tests" && -x "$build_dir/tests/util/sorting_move_kill_tests" ]] ||
  bash scripts/build.sh -DSORTELKA_TESTS=ON
export QT_QPA_PLATFORM=offscreen
export SORTELKA_SOAK_ACTIONS=${1:-20000}
export SORTELKA_SOAK_FILES=${2:-400}
export SORTELKA_SOAK_SEED=${3:-$RANDOM}
echo "soak: $SORTELKA_SOAK_ACTIONS actions on $SORTELKA_SOAK_FILES files, seed $SORTELKA_SOAK_SEED"
"$build_dir/tests/app/app_tests" --gtest_filter='NoFileLostTest.*'
export SORTELKA_UNDO_SOAK_ACTIONS=$SORTELKA_SOAK_ACTIONS
export SORTELKA_UNDO_SOAK_FILES=$SORTELKA_SOAK_FILES
export SORTELKA_UNDO_SOAK_KILLS=$((SORTELKA_SOAK_ACTIONS / 40))
"$build_dir/tests/util/util_tests" --gtest_filter='UndoSessionTest.*'
export SORTELKA_RACE_ROUNDS=${SORTELKA_RACE_ROUNDS:-10000}
echo "soak: $SORTELKA_RACE_ROUNDS raced and killed moves per case"
"$build_dir/tests/platform/move_race_tests"
echo "soak: the sorting move and its undo killed at every step"
"$build_dir/tests/util/sorting_move_kill_tests"
echo "soak: two programs on one journal, $SORTELKA_RACE_ROUNDS files each, 50 times"
exec "$build_dir/tests/util/util_tests" --gtest_filter='Journal/TwoPrograms.*' --gtest_repeat=50 \
  --gtest_break_on_failure
