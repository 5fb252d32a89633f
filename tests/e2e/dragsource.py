"""A small window that offers one address to drag (text/uri-list and text), as a
file manager offers a file: xdotool moves the pointer, GTK does the drag.

Run with the system Python (its GTK bindings): dragsource.py ADDRESS X Y TITLE
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

address, x, y, title = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
window = Gtk.Window(title=title)
window.set_default_size(120, 120)
window.set_keep_above(True)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
box.drag_source_add_uri_targets()
box.drag_source_add_text_targets()


def give(widget, context, data, info, time):
    if data.get_target().name() == "text/uri-list":
        data.set_uris([address])
    else:
        data.set_text(address, -1)


box.connect("drag-data-get", give)
box.connect("drag-end", lambda *args: print("drag-end", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("shown", flush=True)
Gtk.main()
