"""What the end-to-end tests need besides the built program: programs on the PATH
and the system Python's bindings, each with the Debian package that has it
(scripts/setup.sh installs them all). The build runs this file at configure time
to warn; the harness fails every test class while something is missing, so the
suite never passes by running less.

Run as a program, it prints what is missing, one per line (nothing when all is there).
"""

import glob
import os
import shutil
import subprocess

# CUPS's queue commands (cupsenable and the like) live in /usr/sbin, which a
# user's PATH often lacks; the tests run them by name.
for _folder in ("/usr/sbin", "/sbin"):
    if _folder not in os.environ.get("PATH", "").split(os.pathsep):
        os.environ["PATH"] = os.environ.get("PATH", "") + os.pathsep + _folder

PROGRAMS = {
    "Xvfb": "xvfb",
    "openbox": "openbox",
    "xdotool": "xdotool",
    "xprop": "x11-utils",
    "import": "imagemagick",
    "convert": "imagemagick",
    "dbus-daemon": "dbus-daemon",
    "ps": "procps",
    "lpstat": "cups-client",
    "cupsenable": "cups-client",
    "cupsdisable": "cups-client",
    "cupsaccept": "cups-client",
    "cupsreject": "cups-client",
    "speech-dispatcher": "speech-dispatcher",
    "pdftoppm": "poppler-utils",  # what a printed page shows
    "fcitx5": "fcitx5",  # typing pinyin into the shell's prompt
    "fcitx5-remote": "fcitx5",
    "gdbus": "libglib2.0-bin",  # whether fcitx5 is on the bus yet
    "weston": "weston",  # the Wayland desktop of the e2e_wayland group
    "weston-screenshooter": "weston",
}

# Files the input-method tests need beside the fcitx5 program (in the
# machine's own library folder).
FILES = {
    "/usr/lib/*/fcitx5/libpinyin.so": "fcitx5-chinese-addons",
    "/usr/lib/*/gtk-3.0/3.0.0/immodules/im-fcitx5.so": "fcitx5-frontend-gtk3",
}

# Introspection bindings the helpers load with the system's Python (a11y_texts.py
# reads message boxes, launcher_entry.py shows the menu entry).
# The system's Python has them, whatever runs the tests.
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
BINDINGS = {
    ("Atspi", "2.0"): "gir1.2-atspi-2.0",
    ("Gtk", "3.0"): "gir1.2-gtk-3.0",
}


def _binding_loads(name, version):
    code = (f"import gi; gi.require_version({name!r}, {version!r}); "
            f"from gi.repository import {name}")
    try:
        return subprocess.run([SYSTEM_PYTHON, "-c", code], capture_output=True,
                              timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def missing():
    """What is missing, as "<what> (<package>)" texts."""
    found = [f"{program} ({package})" for program, package in PROGRAMS.items()
             if shutil.which(program) is None]
    found += [f"{path} ({package})" for path, package in FILES.items() if not glob.glob(path)]
    found += [f"the {name} {version} bindings of {SYSTEM_PYTHON} ({package})"
              for (name, version), package in BINDINGS.items()
              if not _binding_loads(name, version)]
    return found


if __name__ == "__main__":
    for line in missing():
        print(line)
