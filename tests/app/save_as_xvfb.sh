#!/usr/bin/env bash
# Save with rename through the real windows on a real X server: keys that
# close one window on their press are released in the next one, which the
# offscreen platform cannot show. The controls that the keys start from are
# found over AT-SPI, on buses of the test's own. Exits 77 (skipped) without
# Xvfb, openbox, xdotool or the AT-SPI bus.
# save_as_xvfb.sh <sortelka binary> <folder for the screenshots>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readonly kSkip=77
readonly kLauncher=/usr/libexec/at-spi-bus-launcher
readonly kPython=/usr/bin/python3  # Debian's, which holds pyatspi
skip() { echo "SKIP: $*"; exit $kSkip; }
for tool in Xvfb openbox xdotool wmctrl xprop import ffmpeg dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || skip "no $tool"
done
[[ -x $kLauncher ]] || skip "no $kLauncher (at-spi2-core)"
"$kPython" -c 'import pyatspi' 2>/dev/null || skip "no pyatspi for $kPython (python3-pyatspi)"
source "$here/../install/lib.sh"
own_session_bus "$0" "$@" || skip "no session bus can start here"
program=$1 shots=$2
drive() { "$kPython" "$here/drive_by_atspi.py" "$@"; }
readonly kMoveDialog="^Перенос медиа-файлов"
readonly kNewDirDialog="^СОЗДАТЬ НОВУЮ ПАПКУ\$"

make_scratch
mkdir -p "$shots" "$T/app" "$T/src" "$T/del" "$T/lib/Alpha" "$T/lib/Beta"
rm -f "$shots"/*.png
for name in a b c; do
  # Long enough to be still open when the checks look for it.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=120 \
    -c:v mpeg4 "$T/src/$name.avi"
  echo "cut list" >"$T/src/$name.avi.seg"
done
# The program keeps its settings beside itself.
cp "$program" "$T/app/sortelka"
printf 'EditDir.Text=%s\r\nEditMask.Text=*.avi\r\nEditDelDir.Text=%s\r\nEditBibl.Text=%s\r\n' \
  "$T/src" "$T/del" "$T/lib" >"$T/app/ops.txt"
rows=(a.avi b.avi c.avi)  # the list is sorted by name
# How long the files are watched after Esc for a move that must not come.
readonly kEscapeWatchSeconds=0.5

step=0
shot() {
  step=$((step + 1))
  import -window root "$shots/$(printf %02d "$step")-$1.png"
}

window_up() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
window_gone() { ! window_up "$1"; }
# Keys go to the window that has the focus: wait for the dialog to get it.
window_active() { xdotool getactivewindow getwindowname 2>/dev/null | grep -q "$1"; }
expect_dialog() {
  until_true window_active "$1" || { shot missing-dialog; fail "no window $1 came up"; }
}
# Shift+Insert with Shift released last: the list acts on the Insert release.
shift_insert() { xdotool keydown Shift_L key Insert keyup Shift_L; }
# A key held until window $2 has closed, as a person's press and release
# are apart: the release then goes to the window that is active next.
press_closing() {
  xdotool keydown "$1"
  until_true window_gone "$2" || { xdotool keyup "$1"; return 1; }
  xdotool keyup "$1"
}

start_x
start_atspi || skip "the AT-SPI bus did not start: $(cat "$T/bus.log")"
QT_QPA_PLATFORM=xcb "$T/app/sortelka" >"$T/program.log" 2>&1 &
PROGRAM_PID=$!
wid=$(wait_window "$PROGRAM_PID")
xdotool windowactivate --sync "$wid"

# Once the list, filled in the background, has its rows, it takes the
# focus; Home alone does not select the row that is already current.
drive rows "${rows[@]/#//}"
drive focus-list
xdotool key End Home Return
until_true holds "$T/src/${rows[0]}" || { shot no-preview; fail "Enter did not preview ${rows[0]}"; }
shot main-window

# Enter confirms on its press; its release previews the row that took the
# moved file's place.
shift_insert
expect_dialog "$kMoveDialog"
shot move-dialog
xdotool key ctrl+a type "Best Take"
press_closing Return "$kMoveDialog" || fail "Enter did not close the dialog"
until_true test -f "$T/lib/Best Take.avi" || fail "${rows[0]} was not moved as Best Take.avi"
# The companion follows once the file's move is journalled.
until_true test -f "$T/lib/Best Take.avi.seg" || fail "the companion did not follow as Best Take.avi.seg"
[[ ! -e "$T/src/${rows[0]}" && ! -e "$T/src/${rows[0]}.seg" ]] || fail "the source is still there"
until_true holds "$T/src/${rows[1]}" || { shot no-preview; fail "the Enter release did not preview ${rows[1]}"; }
shot after-move

# F2 opens the library's first subfolder; Enter in the new-folder dialog
# creates the folder there on its press, and its release confirms the move.
shift_insert
expect_dialog "$kMoveDialog"
xdotool key F2
drive focus-button "Новая Папка" "${kMoveDialog#^}"
xdotool key space
expect_dialog "$kNewDirDialog"
xdotool type "Fresh"
shot new-folder-dialog
# The client window, not the frame that the window manager adds.
size=$(xwininfo -id "$(xdotool search --onlyvisible --name "$kNewDirDialog" | head -1)" |
  awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ $size == 600x278 ]] || fail "the new-folder dialog's client area is $size, not 600x278"
press_closing Return "$kNewDirDialog" || fail "Enter did not close the new-folder dialog"
until_true window_gone "$kMoveDialog" || { shot still-open; fail "the Enter release did not confirm the move"; }
base=${rows[1]%.avi}
until_true test -f "$T/lib/Alpha/Fresh/$base.avi" || fail "${rows[1]} did not reach the new folder"
until_true test -f "$T/lib/Alpha/Fresh/$base.avi.seg" || fail "the companion did not reach the new folder"
shot after-new-folder

# Esc cancels; its release reaches the list, which ignores it.
shift_insert
expect_dialog "$kMoveDialog"
press_closing Escape "$kMoveDialog" || fail "Esc did not close the dialog"
moved_by_escape() {
  [[ ! -f "$T/src/${rows[2]}" || ! -f "$T/src/${rows[2]}.seg" || $(find "$T/lib" -type f | wc -l) -ne 4 ]]
}
never_within "$kEscapeWatchSeconds" moved_by_escape || true  # the checks below say what moved
[[ -f "$T/src/${rows[2]}" && -f "$T/src/${rows[2]}.seg" ]] || fail "Esc moved ${rows[2]}"
[[ $(find "$T/lib" -type f | wc -l) -eq 4 ]] || fail "Esc left something in the library: $(find "$T/lib")"
shot after-escape

close_window "$wid" "$PROGRAM_PID"
PROGRAM_PID=
echo "moved with rename, into a new folder, and cancelled through the real windows"
