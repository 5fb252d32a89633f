"""Shows the installed menu entry as a launcher does: the icon the icon theme
finds for the entry's Icon name, and the entry's name beneath it. Prints what
was found as JSON, then waits until killed. Argument: the desktop file's id."""

import json
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gio, Gtk  # noqa: E402

entry = Gio.DesktopAppInfo.new(sys.argv[1])
if entry is None:
    print(json.dumps({"error": "no such menu entry"}), flush=True)
    sys.exit(1)
icon_name = entry.get_string("Icon")
info = Gtk.IconTheme.get_default().lookup_icon(icon_name, 128, 0)

window = Gtk.Window(title="launcher")
window.set_default_size(320, 240)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=12)
box.set_valign(Gtk.Align.CENTER)
box.pack_start(Gtk.Image.new_from_icon_name(icon_name, Gtk.IconSize.DIALOG), False, False, 0)
image = Gtk.Image.new_from_pixbuf(info.load_icon()) if info else Gtk.Image()
box.pack_start(image, False, False, 0)
box.pack_start(Gtk.Label(label=entry.get_name()), False, False, 0)
window.add(box)
window.show_all()
print(json.dumps({"name": entry.get_name(), "icon": icon_name,
                  "file": info.get_filename() if info else None,
                  "wmclass": entry.get_startup_wm_class()}), flush=True)
Gtk.main()
