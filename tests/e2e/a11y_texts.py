#!/usr/bin/python3
"""Prints, as JSON, the texts that one process shows in its message boxes, read
through the accessibility service (AT-SPI): [{"role", "title", "texts": [...], "path",
"showing", "size": [w, h]}, ...] for each top-level window of the application with the
given process id, or of every application with "all" (path: the window's object on
the bus, which names it on Wayland). Message
boxes draw their text in a label, which no X property holds; this is how the tests
read it. The shell's own script dialog (the window titled FMyDialogs) gives the texts
it shows now (its hidden rows left out). The texts of other windows (browser
windows, whose pages would take long to walk, or never answer while a dialog holds
them) are left empty.

Runs with the system's Python (python3-gi, gir1.2-atspi-2.0) on the session bus of
DBUS_SESSION_BUS_ADDRESS. Usage: a11y_texts.py PID|all
"""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TEXT_ROLES = {"label", "text", "push button", "entry"}
BOX_ROLES = {"alert", "dialog"}
SHELL_DIALOG = "FMyDialogs"


def texts_below(accessible, found, depth=0, shown_only=False):
    if accessible is None or depth > 40:
        return
    try:
        role = accessible.get_role_name()
        name = accessible.get_name() or ""
        if shown_only and not accessible.get_state_set().contains(Atspi.StateType.SHOWING):
            return
    except Exception:  # the window went away while being read
        return
    if role in TEXT_ROLES and name:
        found.append(name)
    for i in range(accessible.get_child_count()):
        texts_below(accessible.get_child_at_index(i), found, depth + 1, shown_only)


def describe(window, pid):
    texts = []
    if window.get_role_name() in BOX_ROLES:
        texts_below(window, texts)
    elif window.get_name() == SHELL_DIALOG:
        texts_below(window, texts, shown_only=True)
    size = Atspi.Component.get_size(window)
    return {"role": window.get_role_name(), "title": window.get_name() or "", "texts": texts,
            "pid": pid, "path": window.path,
            "showing": window.get_state_set().contains(Atspi.StateType.SHOWING),
            "size": [size.x, size.y]}


def main():
    wanted = None if sys.argv[1] == "all" else int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    windows = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            pid = app.get_process_id()
            if wanted is not None and pid != wanted:
                continue
        except Exception:  # no app there, or it went away
            continue
        for j in range(app.get_child_count()):
            try:
                windows.append(describe(app.get_child_at_index(j), pid))
            except Exception:  # the window went away while being read
                continue
    json.dump(windows, sys.stdout, ensure_ascii=False)

if __name__ == "__main__":
    main()
