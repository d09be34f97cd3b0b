#!/usr/bin/env bash
# A key held down on a real X server reaches the program as repeated presses
# and one release at its end, so no repeat can be taken for the key being
# let go. Exits 77 (skipped) without Xvfb, openbox or xdotool.
# held_key_xvfb.sh <app_held_key_check>
set -euo pipefail
here=$(dirname "$0")
readonly kSkip=77
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit $kSkip; }
done
source "$here/../install/lib.sh"
check=$1

make_scratch
start_x
QT_QPA_PLATFORM=xcb "$check" >"$T/check.log" 2>&1 &
PROGRAM_PID=$!
window() { xdotool search --onlyvisible --name "^held key check: " 2>/dev/null | head -1; }
window_up() { [[ -n "$(window)" ]]; }
until_true window_up || fail "the check window did not come up"
wid=$(window)
xdotool windowactivate --sync "$wid"
# The check's title counts the Delete presses and releases it got.
counts() { xdotool getwindowname "$wid" 2>/dev/null; }
presses() { counts | sed -n 's/.*: \([0-9]*\) presses.*/\1/p'; }
releases() { counts | sed -n 's/.* \([0-9]*\) releases$/\1/p'; }
# The hold is the scenario: long enough for the server to repeat the key
# (after its 660 ms repeat delay) twice at least.
repeated() { local n; n=$(presses); ((${n:-0} >= 3)); }
released() { local n; n=$(releases); ((${n:-0} >= 1)); }
xdotool keydown Delete
until_true repeated || { xdotool keyup Delete; fail "a held Delete did not repeat: $(counts)"; }
xdotool keyup Delete
until_true released || fail "the Delete release did not come: $(counts)"
xdotool key Escape
status=0
wait "$PROGRAM_PID" || status=$?
PROGRAM_PID=""
cat "$T/check.log"
[[ $status -eq 0 ]] || fail "a held Delete brought more than one release"
echo "PASS"
