"""The displays the end-to-end tests and the benchmarks run programs on.

  VirtualDisplay  Xvfb (a free display number picked by Xvfb itself) with openbox
                  and a session bus of its own; xdotool and xprop read and drive it
  WestonDisplay   weston's headless backend with a socket of its own in a private
                  runtime folder, and a session bus; clients reach it through
                  GDK_BACKEND=wayland. What only X lets one client do to another
                  (send input, read a window's place or state) skips the test that
                  asks, naming the tool

Both start with start(), end with stop(), give a client's environment with env()
and make a runtime folder of a client able to reach them with share_with().
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from requirements import SYSTEM_PYTHON

HERE = Path(__file__).resolve().parent
SCREEN = (1280, 800)


def wait_until(predicate, timeout, interval=0.1, what="condition"):
    """predicate()'s first true value within timeout seconds; raises AssertionError."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)




class Image:
    """An RGB screenshot."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @classmethod
    def from_ppm(cls, blob):
        # "P6 <w> <h> <maxval>", one whitespace byte, then the raw bytes (which may
        # themselves begin with whitespace values). import writes no comments.
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", blob)
        if not match or int(match.group(3)) != 255:
            raise ValueError("expected an 8-bit binary PPM")
        return cls(int(match.group(1)), int(match.group(2)), blob[match.end():])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def save(self, path):
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        header = f"P6 {self.width} {self.height} 255\n".encode()
        subprocess.run(["convert", "ppm:-", str(path)], input=header + self.data, check=True,
                       timeout=30)


def end_process(proc, grace=5):
    """Ends a helper program of the tests: asked to end, killed after grace seconds."""
    if proc and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def close_color(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


class VirtualDisplay:
    """Xvfb with openbox (window_manager=False: bare, for a session that brings its own).
    Xvfb picks a free display number itself (-displayfd), so runs never collide with
    each other or with a real display."""

    def __init__(self, size=SCREEN, window_manager=True):
        self.size = size
        self.window_manager = window_manager
        self.name = None
        self.bus = None
        self._bus_runtime = None
        self._xvfb = None
        self._wm = None
        self._bus_daemon = None

    def start(self):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.size[0]}x{self.size[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self._start_bus()
        if not self.window_manager:
            return self
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                       check=False),
                       15, what="openbox to manage the display")
        except AssertionError:
            self.stop()
            raise
        return self

    def _start_bus(self):
        # A session bus of our own: the accessibility service, which lets the tests read
        # the texts of message boxes, is reached through it.
        # Its own runtime folder keeps the accessibility bus's socket apart from any
        # other session of the same user.
        self._bus_runtime = tempfile.TemporaryDirectory(prefix="shell-e2e-bus-")
        self._bus_daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            env=dict(self.env(), XDG_RUNTIME_DIR=self._bus_runtime.name),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus = self._bus_daemon.stdout.readline().strip()

    def stop(self):
        for proc in (self._wm, self._bus_daemon, self._xvfb):
            end_process(proc)
        if self._bus_daemon:
            self._bus_daemon.stdout.close()
            self._unmount_below(self._bus_runtime.name)
            self._bus_runtime.cleanup()

    @staticmethod
    def _unmount_below(folder):
        """Detaches what services of the bus mounted in its runtime folder (the document
        portal that the browser's sandbox starts mounts "doc" there); a service that
        ended with its display leaves the mount behind, and the folder could not go."""
        with open("/proc/self/mounts") as mounts:
            points = [line.split()[1] for line in mounts]
        for point in points:
            if point.startswith(folder + "/"):
                for command in (["fusermount3", "-u", "-z", point], ["umount", "-l", point]):
                    if shutil.which(command[0]) and subprocess.run(
                            command, capture_output=True).returncode == 0:
                        break

    def share_with(self, runtime_dir):
        """Nothing to do: X clients find the display by DISPLAY alone."""

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.name)
        env.pop("WAYLAND_DISPLAY", None)
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        env.update(extra)
        return env

    def run(self, *args, check=True):
        result = subprocess.run(args, env=self.env(), capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    # -- screen -------------------------------------------------------------------

    def screenshot(self, path=None):
        blob = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              env=self.env(), capture_output=True, check=True, timeout=30).stdout
        if path:
            Path(path).parent.mkdir(parents=True, exist_ok=True)
            subprocess.run(["convert", "ppm:-", str(path)], input=blob, check=True, timeout=30)
        return Image.from_ppm(blob)

    # -- windows --------------------------------------------------------------------

    def windows(self, pid=None, name=None):
        """Visible top-level windows, by process id and/or a title (exact text)."""
        # Several criteria must all hold (xdotool's default is any of them).
        args = ["xdotool", "search", "--all", "--onlyvisible"]
        if pid is not None:
            args += ["--pid", str(pid)]
        if name is not None:
            args += ["--name", "^" + re.escape(name) + "$"]
        elif pid is None:
            args += ["--name", ""]
        out = self.run(*args, check=False)
        return [int(w) for w in out.split()]

    def title(self, window):
        return self.run("xdotool", "getwindowname", str(window), check=False).strip()

    def geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def wm_states(self, window):
        """The _NET_WM_STATE atoms of a window (e.g. _NET_WM_STATE_MAXIMIZED_VERT)."""
        out = self.run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)
        return set(re.findall(r"_NET_WM_STATE_\w+", out))

    def iconic(self, window):
        out = self.run("xprop", "-id", str(window), "WM_STATE", check=False)
        return "Iconic" in out

    def work_area(self):
        out = self.run("xprop", "-root", "_NET_WORKAREA")
        x, y, w, h = [int(v) for v in out.split("=", 1)[1].split(",")[:4]]
        return x, y, w, h

    def texts_of(self, pid):
        return self.accessible_windows(pid)

    def accessible_windows(self, pid):
        """The windows of a process, with the texts of its message boxes (a11y_texts.py)."""
        result = subprocess.run([SYSTEM_PYTHON, str(HERE / "a11y_texts.py"), str(pid)],
                                env=self.env(), capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise RuntimeError("reading texts through the accessibility service failed: "
                               + result.stderr.strip()[-500:])
        return json.loads(result.stdout or "[]")

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window), check=False)

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "60", *keys)

    def type_text(self, text):
        self.run("xdotool", "type", "--delay", "60", text)

    def park_pointer(self):
        """The pointer where no test looks (hover colours would change pixels)."""
        self.move_mouse(self.size[0] // 2, self.size[1] - 3)

    def move_mouse(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, repeat=1):
        self.move_mouse(x, y)
        self.run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1")




class NotOnWayland(unittest.SkipTest):
    """What a test asked for only X gives one client about another."""

    def __init__(self, what):
        super().__init__(f"needs X tools ({what}): on Wayland no client may {WAYLAND_LIMITS[what]}")


WAYLAND_LIMITS = {
    "xdotool": "send input to another client's windows",
    "xprop": "read another client's window state (minimised, maximised, stacking)",
    "xwininfo": "read another client's window state",
    "position": "learn where the compositor put another client's window",
}


class UnknownPosition:
    """A window's x or y on Wayland: any use of it skips the test that makes it."""

    def _skip(self, *_):
        raise NotOnWayland("position")

    __add__ = __radd__ = __sub__ = __rsub__ = __int__ = __index__ = __lt__ = __gt__ = _skip
    __le__ = __ge__ = __floordiv__ = __mul__ = __rmul__ = __truediv__ = __float__ = _skip

    def __repr__(self):
        return "<unknown on Wayland>"


class WestonDisplay(VirtualDisplay):
    """weston's headless backend with its desktop shell (pixman: screenshots hold the
    pixels), no panel (a maximised window fills the screen, as under openbox), its
    socket in a runtime folder of its own; a session bus as VirtualDisplay's.
    Windows are found through the accessibility service (the shells it starts are
    made readable), by title, with their size; the screen through weston's
    screenshooter (the debug protocol on)."""

    wayland = True
    CONFIG = "[core]\nidle-time=0\n\n[shell]\npanel-position=none\nbackground-color=0xff202020\n"

    def __init__(self, size=SCREEN, window_manager=True):
        super().__init__(size, window_manager)
        self._runtime = None
        self._weston = None

    def start(self):
        self._runtime = tempfile.TemporaryDirectory(prefix="shell-e2e-wayland-")
        runtime = Path(self._runtime.name)
        runtime.chmod(0o700)
        self.name = f"station-e2e-{os.getpid()}-{id(self) & 0xffff:x}"
        (runtime / "weston.ini").write_text(self.CONFIG, encoding="utf-8")
        self._weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.name}",
             f"--width={self.size[0]}", f"--height={self.size[1]}", "--debug",
             f"--config={runtime / 'weston.ini'}", f"--log={runtime / 'weston.log'}"],
            env=dict(self._client_env(), XDG_RUNTIME_DIR=str(runtime)),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: self._weston.poll() is not None or (runtime / self.name).exists(),
                       15, what="weston's socket")
            if self._weston.poll() is not None:
                raise RuntimeError(f"weston ended: {(runtime / 'weston.log').read_text()[-800:]}")
        except BaseException:
            self.stop()
            raise
        self._start_bus()
        return self

    def stop(self):
        end_process(self._weston)
        super().stop()
        if self._runtime:
            self._runtime.cleanup()

    def share_with(self, runtime_dir):
        """A link to the socket in a client's own runtime folder: WebKit's sandbox
        lets its web process reach only XDG_RUNTIME_DIR/WAYLAND_DISPLAY."""
        link = Path(runtime_dir) / self.name
        if not link.exists():
            link.symlink_to(Path(self._runtime.name) / self.name)

    def _client_env(self):
        env = dict(os.environ, GDK_BACKEND="wayland")
        env.pop("DISPLAY", None)
        return env

    def env(self, **extra):
        env = dict(self._client_env(), WAYLAND_DISPLAY=self.name, XDG_RUNTIME_DIR=self._runtime.name)
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        env.update(extra)
        return env

    def run(self, *args, check=True):
        if args and args[0] in WAYLAND_LIMITS:
            raise NotOnWayland(args[0])
        return super().run(*args, check=check)

    # -- screen -------------------------------------------------------------------

    def screenshot(self, path=None):
        with tempfile.TemporaryDirectory(prefix="shell-e2e-shot-") as folder:
            subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env(), check=True,
                           capture_output=True, timeout=30)
            shot = next(Path(folder).glob("*.png"))
            if path:
                Path(path).parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(shot, path)
            blob = subprocess.run(["convert", str(shot), "-depth", "8", "ppm:-"],
                                  capture_output=True, check=True, timeout=30).stdout
        return Image.from_ppm(blob)

    # -- windows --------------------------------------------------------------------

    def windows(self, pid=None, name=None):
        """Shown top-level windows, of the process and/or by title (exact text), as the
        accessibility service names them (of programs it can read)."""
        return [w["id"] for w in self.accessible_windows("all" if pid is None else pid)
                if w["showing"] and (name is None or w["title"] == name)]

    def _window(self, window):
        pid = int(window.split(":", 1)[0])
        for w in self.accessible_windows(pid):
            if w["id"] == window:
                return w
        raise AssertionError(f"no window {window} any more")

    def title(self, window):
        return self._window(window)["title"]

    def geometry(self, window):
        """The window's size; its place only where the size says it (a window as
        large as the screen covers it from the corner), else a value whose use skips."""
        w, h = self._window(window)["size"]
        if (w, h) == tuple(self.size):
            return 0, 0, w, h
        return UnknownPosition(), UnknownPosition(), w, h

    def accessible_windows(self, pid):
        return [dict(w, id=f"{w['pid']}:{w['path']}") for w in super().accessible_windows(pid)]

    def wm_states(self, window):
        raise NotOnWayland("xprop")

    def iconic(self, window):
        raise NotOnWayland("xprop")

    def work_area(self):
        return 0, 0, self.size[0], self.size[1]

    def activate(self, window):
        raise NotOnWayland("xdotool")

    def key(self, *keys):
        raise NotOnWayland("xdotool")

    def type_text(self, text):
        raise NotOnWayland("xdotool")

    def park_pointer(self):
        """Nothing to park: the headless backend has no pointer."""

    def move_mouse(self, x, y):
        raise NotOnWayland("xdotool")

    def click(self, x, y, repeat=1):
        raise NotOnWayland("xdotool")

