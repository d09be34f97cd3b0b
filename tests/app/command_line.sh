#!/usr/bin/env bash
# --help and --version answer on a terminal without any display; an unknown
# option or an argument ends with status 1 and says why; a start without a
# display says why on stderr and fails.
# command_line.sh <sortelka binary> <version>
set -euo pipefail
source "$(dirname "$0")/../install/lib.sh"
program=$1 version=$2
make_scratch

# run <expected status> <args...>: sets $out and $err
run() {
  local want=$1 status=0
  shift
  out=$("$program" "$@" 2>"$T/stderr") || status=$?
  err=$(cat "$T/stderr")
  ((status == want)) || fail "sortelka $* ended with $status, not $want: $out $err"
}

run 0 --version
[[ "$out" == "sortelka $version" ]] || fail "--version printed: $out"
[[ -z "$err" ]] || fail "--version printed on stderr: $err"
run 0 -v
[[ "$out" == "sortelka $version" ]] || fail "-v printed: $out"
run 0 --help
for option in --help --version; do
  grep -q -- "$option" <<<"$out" || fail "--help does not list $option: $out"
done
run 0 --help-all
grep -q -- --version <<<"$out" || fail "--help-all does not list --version: $out"
run 1 --bogus
grep -q "bogus" <<<"$err" || fail "an unknown option is not named: $err"
run 1 some-file
grep -q "some-file" <<<"$err" || fail "an unexpected argument is not named: $err"

# No display at all: the platform plugin's own reason reaches stderr.
run_no_display() {
  status=0
  "$program" >/dev/null 2>"$T/stderr" || status=$?
  err=$(cat "$T/stderr")
}
run_no_display
((status != 0)) || fail "without a display the program ended with status 0"
grep -q "could not connect to display" <<<"$err" || fail "without a display, stderr says: $err"
echo "--help, --version and wrong arguments answer without a display; without one the reason shows"
