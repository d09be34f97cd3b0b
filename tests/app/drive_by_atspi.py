#!/usr/bin/python3
"""Finds the main window's controls over AT-SPI for a scripted session.

Each call does one step and waits for what it needs, up to the deadline
that every test's waits share:
  drive_by_atspi.py rows ROW...         waits until the file list shows these rows
  drive_by_atspi.py press NAME          presses the button named NAME
  drive_by_atspi.py focus-list          gives the file list the keyboard
  drive_by_atspi.py focus-button NAME WINDOW
                                        gives the keyboard to button NAME of the window
                                        whose title starts with WINDOW
  drive_by_atspi.py played SECONDS OF   waits until the preview of a file OF seconds long
                                        (give or take one) is SECONDS far
"""

import re
import sys

import pyatspi

from read_as_screen_reader import MAIN_TITLE, descendants, find, rows, wait_for, window_named

POSITION = "Позиция"


def main_window():
    return wait_for("main window", lambda: window_named(MAIN_TITLE))


def file_list(main):
    return wait_for("file list", lambda: next(
        (node for node in descendants(main) if node.getRole() == pyatspi.ROLE_LIST
         and node.getState().contains(pyatspi.STATE_FOCUSABLE)), None))


def seconds(said):
    hours, minutes, rest = (int(part) for part in said.split(":"))
    return hours * 3600 + minutes * 60 + rest


def position(main):
    """The preview's position and length, as the bar tells a screen reader
    ("Position: 00:00:01 Duration: 00:01:00" in a 24-hour locale)."""
    bar = find(main, pyatspi.ROLE_SLIDER, POSITION)
    said = re.search(r"Position: (\d+:\d\d:\d\d) Duration: (\d+:\d\d:\d\d)",
                     bar.description if bar else "")
    return (seconds(said.group(1)), seconds(said.group(2))) if said else (0, 0)


def take_focus(node, what):
    node.queryComponent().grabFocus()
    wait_for("focus on the %s" % what, lambda: node.getState().contains(pyatspi.STATE_FOCUSED))


def main():
    step, args = sys.argv[1], sys.argv[2:]
    if step == "focus-button":
        name, title = args
        window = wait_for("window %r" % title, lambda: window_named(title))
        take_focus(wait_for("button %r" % name, lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, name)),
                   "button %r" % name)
        return
    window = main_window()
    if step == "rows":
        listed = file_list(window)
        seen = []

        def shown():
            seen[:] = rows(listed) or []  # none while a row goes away
            return seen == args
        try:
            wait_for("rows %s in the list" % args, shown)
        except SystemExit as failed:
            raise SystemExit("%s; the list shows %s" % (failed, seen))
    elif step == "press":
        button = wait_for("button %r" % args[0],
                          lambda: find(window, pyatspi.ROLE_PUSH_BUTTON, args[0]))
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(next((i for i, name in enumerate(names)
                              if name in ("Press", "press", "click")), 0))
    elif step == "focus-list":
        take_focus(file_list(window), "file list")
    elif step == "played":
        # The length tells the file: the bar may still show the one before.
        wanted, length = int(args[0]), int(args[1])

        def played():
            at, of = position(window)
            return at >= wanted and abs(of - length) <= 1
        wait_for("a preview of %d s at %d s" % (length, wanted), played)
    else:
        raise SystemExit("drive_by_atspi.py: no step %r" % step)


if __name__ == "__main__":
    main()
