"""Watches screen pixels from a program's start, for the splash check of bench.py.

Run with the system's Python (it needs python3-gi and GTK 3) on the display:

    splash_probe.py SECONDS SHOT_AT SHOT_PATH X,Y [X,Y ...]

Prints "ready" once it can read the screen, then waits for a line "go T0" on stdin
(T0: the runner's time.monotonic() at the program's start). From then on, for
SECONDS, it samples the pixels every few milliseconds and prints
"pixel T X Y RRGGBB" whenever one changes (T: monotonic seconds), saves the whole
screen to SHOT_PATH at T0 + SHOT_AT and prints "shot T PATH", then "end".
"""

import sys
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def pixel(root, x, y):
    image = Gdk.pixbuf_get_from_window(root, x, y, 1, 1)
    if image is None:
        return None
    return image.get_pixels()[:3].hex()


def main(argv):
    seconds, shot_at, shot_path = float(argv[1]), float(argv[2]), argv[3]
    points = [tuple(int(v) for v in p.split(",")) for p in argv[4:]]
    root = Gdk.get_default_root_window()
    print("ready", flush=True)
    t0 = float(sys.stdin.readline().split()[1])
    last = {}
    shot_taken = False
    while time.monotonic() < t0 + seconds:
        for x, y in points:
            value = pixel(root, x, y)
            if value != last.get((x, y)):
                last[(x, y)] = value
                print(f"pixel {time.monotonic():.4f} {x} {y} {value}", flush=True)
        if not shot_taken and time.monotonic() >= t0 + shot_at:
            t = time.monotonic()
            width, height = root.get_width(), root.get_height()
            Gdk.pixbuf_get_from_window(root, 0, 0, width, height).savev(shot_path, "png", [], [])
            shot_taken = True
            print(f"shot {t:.4f} {shot_path}", flush=True)
        time.sleep(0.004)
    print("end", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
