#!/usr/bin/env bash
# Helpers for the install tests: a scratch folder, a private X server with a
# window manager, and starting and closing the program's main window.
set -euo pipefail

readonly kTitle="Сортировка медиа-файлов"
# The desktop file name the program gives itself, and the AppStream id.
readonly kAppId=org.sortelka.sortelka
# How long a started program is watched for ending or losing its window on
# its own.
readonly kStaysUpSeconds=2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Sets $T to a scratch folder removed at exit; every user may enter it.
make_scratch() {
  T=$(mktemp -d)
  chmod 755 "$T"
  trap cleanup EXIT
}

cleanup() {
  [[ -n "${PROGRAM_PID:-}" ]] && kill -KILL "$PROGRAM_PID" 2>/dev/null
  [[ -n "${OPENBOX_PID:-}" ]] && kill "$OPENBOX_PID" 2>/dev/null
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$T"
}

# Xvfb on a free display, open to every local user (the program may run as
# another user than the test), with openbox to close windows the way a
# desktop does. A server or window manager that goes away before it is up
# (seen on loaded machines with many servers starting at once) is started
# again.
start_x() {
  local attempt
  for attempt in 1 2 3; do
    start_xvfb && start_openbox && return 0
    echo "start_x: try $attempt failed; openbox: $(cat "$T/openbox.log"); Xvfb: $(cat "$T/xvfb.log")"
  done
  fail "no X server with openbox came up; openbox: $(cat "$T/openbox.log"); Xvfb: $(cat "$T/xvfb.log")"
}

# One try of start_x's: true once openbox names itself on the root window.
start_openbox() {
  openbox >"$T/openbox.log" 2>&1 &
  OPENBOX_PID=$!
  for _ in $(seq "$(tenths 10)"); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    kill -0 "$OPENBOX_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill "$OPENBOX_PID" 2>/dev/null
  wait "$OPENBOX_PID" 2>/dev/null || true
  OPENBOX_PID=
  return 1
}

# One try of start_x's: true once the server answers a client.
start_xvfb() {
  [[ -n "${XVFB_PID:-}" ]] && { kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null || true; }
  rm -f "$T/display"
  Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1280x1024x24 3>"$T/display" >"$T/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq "$(tenths 10)"); do
    [[ -s "$T/display" ]] && break
    kill -0 "$XVFB_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  [[ -s "$T/display" ]] || return 1
  export DISPLAY=":$(head -1 "$T/display")"
  for _ in $(seq "$(tenths 10)"); do
    xprop -root >/dev/null 2>&1 && return 0
    kill -0 "$XVFB_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# A session bus of the test's own, never the desktop's: runs the calling
# script again under one (own_session_bus "$0" "$@") and ends with its
# status; false where none can start. The buses it starts keep their
# sockets in a runtime folder of their own: the AT-SPI bus's socket is one
# per user otherwise, and two tests at once would share it.
own_session_bus() {
  [[ -n ${SORTELKA_OWN_SESSION_BUS:-} ]] && return 0
  dbus-run-session -- true 2>/dev/null || return 1
  local runtime status=0
  runtime=$(mktemp -d)
  env SORTELKA_OWN_SESSION_BUS=1 XDG_RUNTIME_DIR="$runtime" dbus-run-session -- bash "$@" ||
    status=$?
  rm -rf "$runtime"
  exit "$status"
}

# Starts the AT-SPI bus on the session bus (which launches it on demand and
# ends it with itself) and says a screen reader runs, as one does when it
# starts: Qt looks at that when the program starts. False, with the reason
# in $T/bus.log, when the bus does not come up.
start_atspi() {
  bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      >"$T/bus.log" 2>&1
  }
  until_true bus_up || return 1
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:ScreenReaderEnabled \
    variant:boolean:true >/dev/null
}

ended() { ! kill -0 "$1" 2>/dev/null; }

# Waits for the main window of the program running as $1; prints its id.
wait_window() {
  local pid=$1 wid=""
  for _ in $(seq "$(tenths 30)"); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window came up"
    wid=$(xdotool search --name "^${kTitle}\$" 2>/dev/null | head -1) || true
    [[ -n "$wid" ]] && break
    sleep 0.1
  done
  [[ -n "$wid" ]] || fail "no window named \"$kTitle\" in 30 s"
  echo "$wid"
}

# Asks the window manager to close window $1 of program $2, as its close
# button or Alt+F4 does, and checks the program then ends by itself with
# status 0. (A key sent right after openbox starts may come before its key
# grabs; the close request does not depend on them.)
close_window() {
  local wid=$1 pid=$2
  wmctrl -i -c "$wid" || fail "wmctrl could not ask openbox to close the window"
  for _ in $(seq "$(tenths 30)"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    local open
    open=$(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | paste -sd '|') || true
    kill -KILL "$pid"
    fail "the program did not end within 30 s of its window closing; windows still open: $open"
  fi
  local status=0
  wait "$pid" || status=$?
  ((status == 0)) || fail "the program ended with status $status"
}

# Starts program $@ (a command line), sees its window come up and stay,
# then closes it.
run_and_close() {
  "$@" >"$T/program.log" 2>&1 &
  local pid=$!
  PROGRAM_PID=$pid
  local wid
  wid=$(wait_window "$pid")
  never_within "$kStaysUpSeconds" ended "$pid" ||
    fail "the program ended on its own: $(cat "$T/program.log")"
  xdotool getwindowname "$wid" >/dev/null 2>&1 || fail "the main window went away on its own"
  close_window "$wid" "$pid"
  PROGRAM_PID=
}

# Whether command "$@" stays false for $1 seconds, looked at every 0.1 s:
# what must not happen is watched that long and seen when it does.
never_within() {
  local tenths
  tenths=$(awk -v s="$1" 'BEGIN { print int(s * 10) }')
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 1
    sleep 0.1
  done
  return 0
}

# Deadlines of the waits below, scaled by SORTELKA_TEST_TIME_FACTOR (see
# tests/support/Deadline.h): tenths <seconds on an idle machine>.
tenths() { awk -v s="$1" -v f="${SORTELKA_TEST_TIME_FACTOR:-1}" 'BEGIN { if (f < 1) f = 1; print int(s * f * 10) }'; }

# Waits up to 10 s (scaled) for command "$@" to succeed.
until_true() {
  for _ in $(seq "$(tenths 10)"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# SIGHUP, SIGINT and SIGTERM in the caught-signals mask of /proc/PID/status.
readonly kTerminationSignals=$(((1 << (1 - 1)) | (1 << (2 - 1)) | (1 << (15 - 1))))

# Whether process $1 catches the termination signals: the program does once
# its application object exists, and handles one that comes then as soon
# as its event loop runs.
catches_termination() {
  local caught
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [[ -n $caught ]] && (((0x$caught & kTerminationSignals) == kTerminationSignals))
}

# Whether process $1 is up and idle: it catches the termination signals and
# its main thread waits in poll, as Qt's event loop does between events.
idle_in_event_loop() {
  catches_termination "$1" && grep -qs poll "/proc/$1/wchan" "/proc/$1/stack"
}

# Whether the program started last ($PROGRAM_PID) holds file $1 open (a
# preview does).
holds() {
  local fd
  for fd in /proc/"$PROGRAM_PID"/fd/*; do
    [[ "$(readlink "$fd" 2>/dev/null)" == "$1" ]] && return 0
  done
  return 1
}

# Unpacks the program's package in folder $1 (not its debug symbols) into
# $T/root; sets $DEB.
unpack_package() {
  local debs=("$1"/sortelka_*.deb)
  [[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one sortelka package in $1, found: ${debs[*]}"
  DEB=${debs[0]}
  dpkg -x "$DEB" "$T/root" || fail "dpkg -x $DEB"
}
