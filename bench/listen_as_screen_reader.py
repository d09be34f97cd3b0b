#!/usr/bin/python3
"""Listens on the AT-SPI bus as a screen reader does while a benchmark runs:
for the focus, state changes and changed children of every application, and
reads the name and states of each object that an event names, until killed.
Prints "listening" once the listeners are registered."""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def heard(event):
    try:
        event.source.get_name()
        event.source.get_state_set()
    except GLib.Error:
        pass  # the object went away meanwhile


listener = Atspi.EventListener.new(heard)
for kind in ("focus:", "object:state-changed", "object:children-changed",
             "object:property-change"):
    listener.register(kind)
print("listening", flush=True)
sys.stdout.close()
Atspi.event_main()
