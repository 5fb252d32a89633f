"""A small window that offers one address to drag, as a file manager or a browser
offers a file or a link: xdotool moves the pointer, GTK does the drag.

Run with the system Python (its GTK bindings):
    dragsource.py ADDRESS X Y TITLE [KINDS]
KINDS, comma-separated (default uri,text), are what the drag carries:
    uri      text/uri-list            the address as its one entry
    netscape _NETSCAPE_URL            "address\\ntitle"
    text     the text targets         the address as text
    html     text/html                a link to the address
    mozurl   text/x-moz-url           "address\\ntitle" in UTF-16
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

address, x, y, title = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
kinds = (sys.argv[5] if len(sys.argv) > 5 else "uri,text").split(",")

# Each kind's payload by target name; text targets are set as text (GTK converts).
PAYLOADS = {
    "uri": {"text/uri-list": (address + "\r\n").encode()},
    "netscape": {"_NETSCAPE_URL": f"{address}\n{title}".encode()},
    "html": {"text/html": f'<a href="{address}">{title}</a>'.encode()},
    "mozurl": {"text/x-moz-url": f"{address}\n{title}".encode("utf-16-le")},
}
payloads = {}
targets = Gtk.TargetList.new([])
for kind in kinds:
    if kind == "text":
        targets.add_text_targets(0)
        continue
    for name, data in PAYLOADS[kind].items():
        targets.add(Gdk.Atom.intern(name, False), 0, 0)
        payloads[name] = data

window = Gtk.Window(title=title)
window.set_default_size(120, 120)
window.set_keep_above(True)
window.move(x, y)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
box.drag_source_set_target_list(targets)


def give(widget, context, data, info, time):
    name = data.get_target().name()
    if name in payloads:
        data.set(data.get_target(), 8, payloads[name])
    else:
        data.set_text(address, -1)


box.connect("drag-data-get", give)
box.connect("drag-end", lambda *args: print("drag-end", flush=True))
window.connect("destroy", Gtk.main_quit)
window.show_all()
print("shown", flush=True)
Gtk.main()
