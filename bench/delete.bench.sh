#!/usr/bin/env bash
# Delete -> next row selected in the main window, on lists of 10k, 100k and
# 1M rows against 100 rows, the files on a tmpfs; then the Delete at 1M rows
# with a screen reader listening, beside the same Delete with accessibility
# off, on a real X server with session and AT-SPI buses of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${SORTELKA_BUILD_DIR:-build}/bench/delete_bench
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
tmpfs=/dev/shm
[[ $(stat -f -c %T "$tmpfs" 2>/dev/null) == tmpfs ]] || tmpfs=${TMPDIR:-/tmp}
mode=${1:-full}
readonly kPython=/usr/bin/python3  # Debian's, which holds the AT-SPI bindings

# Inside the buses: a listener as a screen reader has, then the benchmark.
if [[ $mode == accessibility-session ]]; then
  shift
  source "$here/../tests/install/lib.sh"
  make_scratch
  start_x
  # Qt's bridge turns on at start when a screen reader has said so.
  start_atspi || fail "the AT-SPI bus did not start: $(cat "$T/bus.log")"
  "$kPython" "$here/listen_as_screen_reader.py" >"$T/listener.out" &
  listener=$!
  listening() { grep -q listening "$T/listener.out"; }
  until_true listening || fail "the listener did not start"
  status=0
  QT_QPA_PLATFORM=xcb "$bin" --accessibility "$@" || status=$?
  kill "$listener"
  exit "$status"
fi

if [[ $mode == smoke ]]; then
  "$bin" "$tmpfs" 3 100 2000
  accessible=(3 2000)
else
  "$bin" "$tmpfs" 15 100 10000 100000 1000000
  accessible=(15 1000000)
fi

missing=""
for tool in Xvfb openbox xprop dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || missing+=" $tool"
done
"$kPython" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || missing+=" python3-pyatspi"
if [[ -n $missing ]]; then
  [[ ${CI:-} == true ]] && { echo "FAIL: the accessibility figure needs$missing" >&2; exit 1; }
  echo "  (the accessibility figure is left out: no$missing)"
  exit 0
fi
unset DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
source "$here/../tests/install/lib.sh"
own_session_bus "$0" accessibility-session "$tmpfs" "${accessible[@]}" ||
  fail "no session bus can start here"
