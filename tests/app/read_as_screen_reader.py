#!/usr/bin/python3
"""Reads the running program over AT-SPI as a screen reader does.

It finds the file list and reads its rows, previews and deletes a file from
the keyboard and hears the selection move to the next row, and walks the
whole accessible tree of the main window and of each dialog, failing on
any control that takes the focus and has no name.

read_as_screen_reader.py <the rows the list must show, in order...>
"""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import pyatspi  # noqa: E402

MAIN_TITLE = "Сортировка медиа-файлов"
MOVE_DIALOG = "Перенос медиа-файлов"
NEW_FOLDER_DIALOG = "СОЗДАТЬ НОВУЮ ПАПКУ"
FOLDER_PICKER = "Выбор каталога"
TARGETS_DIALOG = "Папки назначения"
# Each must be the name of a control of the main window that takes the focus.
MAIN_NAMES = [
    "Папка с файлами:",
    "Расширения медиа-файлов:",
    "Папка для удаляемых файлов:",
    "Корневая папка медиа-библиотеки:",
    "Выбрать папку с файлами",
    "Выбрать папку для удаляемых файлов",
    "Выбрать корневую папку медиа-библиотеки",
    "Обновить список",
    "С влож. папками",
    "Сразу открывать следующий",
    "Удалить",
    "Сохранить",
]
# 20 s on an idle machine, scaled as every test's waits are
# (tests/support/Deadline.h).
DEADLINE_SECONDS = 20 * max(1.0, float(os.environ.get("SORTELKA_TEST_TIME_FACTOR", "1") or 1))
# Roles whose children are items named by their own text: a long list is
# not walked row by row (a screen reader would not either).
ITEM_CONTAINERS = {pyatspi.ROLE_LIST, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE,
                   pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST_BOX}

failures = []
heard = []  # (event type, source name, detail1)


def fail(message):
    failures.append(message)
    print("FAIL: " + message, file=sys.stderr)


def note_event(event):
    try:
        heard.append((event.type, event.source.name, event.detail1))
    except GLib.Error:
        pass  # the source is gone already


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def wait_for(what, condition):
    """Polls condition() until it gives something true, up to the deadline."""
    end = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < end:
        pump()
        try:
            value = condition()
        except GLib.Error:
            value = None  # an object went away while it was read
        if value:
            return value
        time.sleep(0.05)
    shown = ["%s %r%s" % (w.getRoleName(), w.name,
                          "" if w.getState().contains(pyatspi.STATE_SHOWING) else " (hidden)")
             for w in windows()]
    raise SystemExit("FAIL: no %s within %.0f s; windows: %s; active: %r"
                     % (what, DEADLINE_SECONDS, shown, active_window()))


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def active_window():
    """The title of the window that has the keyboard, as the X server says."""
    done = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True,
                          text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def key(*keys):
    xdotool("key", *keys)


def windows():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        # Read live every time: what a client caches is brought up to date
        # by events, and not every change comes with one.
        app.set_cache_mask(Atspi.Cache.NONE)
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None:
                yield window


def window_named(prefix):
    for window in windows():
        if window.name.strip().startswith(prefix) and window.getState().contains(
                pyatspi.STATE_SHOWING):
            return window
    return None


def descendants(node):
    yield node
    if node.getRole() in ITEM_CONTAINERS:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from descendants(child)


def path_of(node):
    names = []
    while node is not None and node.getRole() != pyatspi.ROLE_APPLICATION:
        names.append("%s %r" % (node.getRoleName(), node.name))
        node = node.parent
    return " / ".join(reversed(names))


def unnamed_focusable(window):
    return [path_of(node) for node in descendants(window)
            if node.getState().contains(pyatspi.STATE_FOCUSABLE) and not node.name.strip()]


def check_names(window, title):
    unnamed = unnamed_focusable(window)
    if unnamed:
        fail("%s: focusable controls without a name:\n  %s" % (title, "\n  ".join(unnamed)))
    return unnamed


def find(window, role, name):
    for node in descendants(window):
        if node.getRole() == role and node.name.replace("&", "") == name:
            return node
    return None


def children(file_list):
    """The list's rows, or None while a row goes away under the reading."""
    read = [file_list.getChildAtIndex(i) for i in range(file_list.childCount)]
    return None if None in read else read


def rows(file_list):
    read = children(file_list)
    return None if read is None else [row.name for row in read]


def selected_rows(file_list):
    read = children(file_list)
    return None if read is None else [
        row.name for row in read if row.getState().contains(pyatspi.STATE_SELECTED)]


def press(window, name):
    """Presses the button `name` through its action, as a screen reader does."""
    button = find(window, pyatspi.ROLE_PUSH_BUTTON, name)
    if button is None:
        raise SystemExit("FAIL: no button %r in %r" % (name, window.name))
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def read_main_window(expected_rows):
    main = wait_for("main window", lambda: window_named(MAIN_TITLE))
    file_list = wait_for("file list", lambda: next(
        (node for node in descendants(main) if node.getRole() == pyatspi.ROLE_LIST
         and node.getState().contains(pyatspi.STATE_FOCUSABLE)), None))
    wait_for("rows %s in the list" % expected_rows, lambda: rows(file_list) == expected_rows)
    for i in range(file_list.childCount):
        if file_list.getChildAtIndex(i).getRole() != pyatspi.ROLE_LIST_ITEM:
            fail("row %d is no list item" % i)
    check_names(main, "main window")
    focusable = {node.name for node in descendants(main)
                 if node.getState().contains(pyatspi.STATE_FOCUSABLE)}
    for name in MAIN_NAMES:
        if name not in focusable:
            fail("main window: no control named %r" % name)
    return main, file_list


def delete_second_row(main, file_list, expected_rows):
    # From the keyboard alone: the list takes the focus, Home and Down
    # choose the second row, Enter previews it, Delete moves it away.
    file_list.queryComponent().grabFocus()
    wait_for("focus in the list", lambda: file_list.getState().contains(pyatspi.STATE_FOCUSED))
    key("Home", "Down")
    wait_for("second row selected", lambda: selected_rows(file_list) == [expected_rows[1]])
    key("Return")
    # Delete acts once the preview plays, which the position bar tells.
    position = find(main, pyatspi.ROLE_SLIDER, "Позиция")
    wait_for("the preview playing", lambda: position.description.startswith("Position:"))
    key("Delete")
    remaining = [expected_rows[0]] + expected_rows[2:]
    wait_for("row %r deleted" % expected_rows[1], lambda: rows(file_list) == remaining)
    wait_for("next row %r selected" % expected_rows[2],
             lambda: selected_rows(file_list) == [expected_rows[2]])
    wait_for("'selected' heard for %r" % expected_rows[2],
             lambda: ("object:state-changed:selected", expected_rows[2], 1) in heard)
    wait_for("the focus heard on %r" % expected_rows[2],
             lambda: any(e[0].startswith("object:state-changed:focused") and e[1] == expected_rows[2]
                         and e[2] == 1 for e in heard))


def read_dialogs(main):
    # Shift let go last: the list acts on the release of Insert.
    xdotool("keydown", "Shift_L", "key", "Insert", "keyup", "Shift_L")
    move = wait_for("move-and-rename dialog", lambda: window_named(MOVE_DIALOG))
    check_names(move, "move-and-rename dialog")
    press(move, "Новая Папка")
    new_folder = wait_for("new-folder dialog", lambda: window_named(NEW_FOLDER_DIALOG))
    check_names(new_folder, "new-folder dialog")
    press(new_folder, "отказаться")
    wait_for("new-folder dialog closed", lambda: window_named(NEW_FOLDER_DIALOG) is None)
    wait_for("move-and-rename dialog active", lambda: active_window().startswith(MOVE_DIALOG))
    key("Escape")
    wait_for("move-and-rename dialog closed", lambda: window_named(MOVE_DIALOG) is None)

    # The one-key targets' folders: Ctrl+0 in the list, acted on at the release of 0.
    xdotool("keydown", "Control_L", "key", "0", "keyup", "Control_L")
    targets = wait_for("target-folders dialog", lambda: window_named(TARGETS_DIALOG))
    check_names(targets, "target-folders dialog")
    key("Escape")
    wait_for("target-folders dialog closed", lambda: window_named(TARGETS_DIALOG) is None)

    # A tool button's action clicks before it answers, and the picker is
    # modal: the answer would wait for the picker. Space does it as well.
    picker_button = find(main, pyatspi.ROLE_PUSH_BUTTON, "Выбрать папку с файлами")
    picker_button.queryComponent().grabFocus()
    wait_for("focus on the picker's button",
             lambda: picker_button.getState().contains(pyatspi.STATE_FOCUSED))
    key("space")
    picker = wait_for("folder picker", lambda: window_named(FOLDER_PICKER))
    check_names(picker, "folder picker")
    key("Escape")
    wait_for("folder picker closed", lambda: window_named(FOLDER_PICKER) is None)


def main():
    expected_rows = sys.argv[1:]
    events = Atspi.EventListener.new(note_event)
    events.register("object:state-changed:selected")
    events.register("object:state-changed:focused")
    main_window, file_list = read_main_window(expected_rows)
    delete_second_row(main_window, file_list, expected_rows)
    read_dialogs(main_window)
    if failures:
        raise SystemExit("FAIL: %d problem(s)" % len(failures))
    print("read the list, its selection after a Delete and every control's name over AT-SPI")


if __name__ == "__main__":
    main()
