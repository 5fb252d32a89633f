"""Harness of the end-to-end tests: the real shell under Xvfb with openbox, a
local test server, xdotool for input and screenshots for what is on screen.

Pieces:
  VirtualDisplay  an Xvfb display (a free number picked by Xvfb itself) with openbox
  SocketService   a listening socket served by threads of the test process (fake
                  servers and gates), stopped without leaking its numbers
  TestServer      the demo server, in this process, plus a command queue that the
                  test pages poll (so pages drive the shell on the test's word)
  ShellCopy       a copy of the built program folder with its own settings, started
                  as a process on the display
  ShellTestCase   unittest base: one display per class, a fresh server and temp
                  folder per test, artefacts (screenshots, shell output) kept per test
  InputMethod     fcitx5 with pinyin on a display, for shells that type through it

Environment: SHELL_PROGRAM_DIR (built program folder, default build/station-shell),
E2E_ARTIFACTS (where screenshots and logs go, default build/e2e-artifacts).
"""

import configparser
import io
import json
import os
import queue
import re
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
sys.path.insert(0, str(REPO / "demo"))
import server as demo_server  # noqa: E402  (demo/server.py)
import requirements  # noqa: E402
from displays import (SCREEN, Image, VirtualDisplay, WestonDisplay, close_color,  # noqa: E402,F401
                      end_process, wait_until)
from requirements import SYSTEM_PYTHON  # noqa: E402

PROGRAM_DIR = Path(os.environ.get("SHELL_PROGRAM_DIR", REPO / "build" / "station-shell"))
ARTIFACTS = Path(os.environ.get("E2E_ARTIFACTS", PROGRAM_DIR.parent / "e2e-artifacts"))
PAGES = HERE / "pages"

PROGRAM_NAME = "station-shell"
CONFIG_TOOL = "station-shell-config"
RUNTIME_MODULE = Path("CustomCache/EBWebView/WebView2Loader64.so")
SETTINGS_FILE = Path("CustomCache/EBWebView/WebView2Setting")
ASSETS_DIR = Path("CustomCache/EBWebView/Crashpresd")

USER_AGENT = "Tembrix Duranol"

# Colours of the test pages (tests/e2e/pages/pages.css).
MAIN_PAGE_COLOR = (0xF4, 0xE3, 0xC1)
CHILD_PAGE_COLOR = (0xD3, 0xEA, 0xD0)


def hex_color(text):
    text = text.lstrip("#")
    if len(text) == 3:
        text = "".join(c * 2 for c in text)
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


# The support log's lines on standard error, as GLib writes them:
# "station-shell-Message: 12:00:00.000: start: ..." or, for warnings,
# "(org.stationshell.StationShell:4711): station-shell-WARNING **: 12:00:00.000: event: ...".
SUPPORT_LOG_LINE = re.compile(r"station-shell-[A-Za-z]+(?: \*\*)?: \d\d:\d\d:\d\d\.\d+: (.*)")


def support_log(proc):
    """The support-log lines ("event: detail") a shell started by ShellCopy.start has
    written so far."""
    text = Path(proc.log_path).read_text("utf-8", errors="replace")
    return [m.group(1) for m in map(SUPPORT_LOG_LINE.search, text.splitlines()) if m]


def utf8_cut(text, limit):
    """The beginning of text of at most limit UTF-8 bytes, whole characters only."""
    data = text.encode()
    end = min(limit, len(data))
    while 0 < end < len(data) and data[end] & 0xC0 == 0x80:
        end -= 1
    return data[:end].decode()


def descendants(pid):
    """(pid, command name cut to 15 letters) of every process below pid, however deep
    (bubblewrap starts the web processes)."""
    out = subprocess.run(["ps", "-e", "-o", "pid=,ppid=,comm="], capture_output=True,
                         text=True, check=True).stdout
    children = {}
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3:
            children.setdefault(int(fields[1]), []).append((int(fields[0]), fields[2]))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child[0])
    return found


def processes_named(pid, prefix):
    """The processes below pid whose command name starts with prefix."""
    return [p for p, name in descendants(pid) if name.startswith(prefix)]


def web_processes(pid):
    """The shell's web processes."""
    return processes_named(pid, "WebKitWebProces")


def pdf_colors(pdf, colors, resolution=20, tolerance=40, patch=20):
    """Which of the colours (RGB triples) show on the first page of the PDF, drawn at
    a low resolution: a colour shows when a patch of at least that many pixels is
    within the tolerance of it (not a few blended edge pixels)."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["pdftoppm", "-r", str(resolution), "-f", "1", "-l", "1", "-singlefile",
                        str(pdf), f"{folder}/page"], check=True, timeout=60)
        image = Image.from_ppm(Path(f"{folder}/page.ppm").read_bytes())
    counts = {}
    for i in range(0, len(image.data), 3):
        pixel = image.data[i:i + 3]
        counts[pixel] = counts.get(pixel, 0) + 1
    return {color for color in colors
            if sum(n for p, n in counts.items() if close_color(tuple(p), color, tolerance)) >= patch}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SocketService:
    """A listening socket served by threads of the test process: each connection
    it takes goes to on_connection(service, connection), which may keep it or hand
    it to threads started with start_thread().

    stop() wakes every thread (shutdown) and waits for it before any socket is
    closed: a socket closed while a thread still blocks on it gives its number to
    the next socket made, and the thread then works on that one, e.g. accepts the
    next test's browser connections on the next test server's socket."""

    def __init__(self, family, address, on_connection, backlog=16):
        self._socket = socket.socket(family, socket.SOCK_STREAM)
        self._socket.bind(address)
        self._socket.listen(backlog)
        self.address = self._socket.getsockname()
        self._on_connection = on_connection
        self._lock = threading.Lock()
        self._stopped = False
        self._connections = []
        self._threads = []
        self.start_thread(self._accept)

    def start_thread(self, target, *args):
        thread = threading.Thread(target=target, args=args, daemon=True)
        with self._lock:
            self._threads.append(thread)
        thread.start()

    def keep(self, connection):
        """Closes the connection at stop() (the service holds it till then)."""
        with self._lock:
            self._connections.append(connection)

    @property
    def connections(self):
        with self._lock:
            return len(self._connections)

    def _accept(self):
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            with self._lock:
                stopped = self._stopped
            if stopped:
                connection.close()
                return
            self._on_connection(self, connection)

    def stop(self):
        with self._lock:
            if self._stopped:
                return
            self._stopped = True
        # First the accepting thread (on_connection runs on it, so after it has
        # ended nothing new is kept or started), then every other one.
        accepting = self._threads[0]
        self._wake(self._socket)
        accepting.join(5)
        with self._lock:
            connections, threads = list(self._connections), self._threads[1:]
        for connection in connections:
            self._wake(connection)
        for thread in threads:
            thread.join(5)
        for sock in (self._socket, *connections):
            sock.close()

    @staticmethod
    def _wake(sock):
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # not connected (any more)


class PollingHandler(demo_server.DemoHandler):
    """The demo routes plus <app>/api/next?win=NAME: the test pages fetch their next
    command from it (held up to 5 s, 204 when none came). Two more for waits:
    requests whose path the test silenced (TestServer.silence) are taken and never
    answered, and <app>/e2e/slow.html?delay=S answers its headers at once and the
    test page main.html only S seconds later."""

    def do_GET(self):
        if self.server.silenced(self.path):
            self.server.request_log.add({"time": time.time(), "method": "GET", "path": self.path,
                                         "ua": self.headers.get("User-Agent", ""), "silenced": True})
            # Until the test lifts the silence or the browser gives up; then the
            # connection closes with nothing said.
            while self.server.silenced(self.path) and not self._client_gone():
                time.sleep(0.1)
            self.close_connection = True
            return
        url = urllib.parse.urlsplit(self.path)
        if url.path.endswith("/e2e/attachment"):
            self._attachment(urllib.parse.parse_qs(url.query))
            return
        if url.path.endswith("/e2e/slow.html"):
            self.server.request_log.add({"time": time.time(), "method": "GET", "path": self.path,
                                         "ua": self.headers.get("User-Agent", "")})
            delay = float(urllib.parse.parse_qs(url.query).get("delay", ["5"])[0])
            # WebKit hands on a response with the first 512 bytes of its body (it reads
            # them to tell the type): a first part that long comes at once.
            head = b"<!DOCTYPE html>\n<!--" + b" " * 600 + b"-->\n"
            content = head + (PAGES / "main.html").read_bytes()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(content)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(head)
            self.wfile.flush()
            time.sleep(delay)
            self.wfile.write(content[len(head):])
            return
        super().do_GET()

    def _attachment(self, query):
        """<app>/e2e/attachment?name=N&size=S[&chunked=1]: S bytes ("0123456789" over and
        over) as an attachment named N, with a Content-Length unless chunked."""
        self.server.request_log.add({"time": time.time(), "method": "GET", "path": self.path,
                                     "ua": self.headers.get("User-Agent", "")})
        name = query.get("name", ["report.xlsx"])[0]
        size = int(query.get("size", ["1000"])[0])
        chunked = query.get("chunked", ["0"])[0] == "1"
        self.send_response(200)
        self.send_header("Content-Type", "application/vnd.ms-excel")
        # A name beyond ASCII goes as servers send it: percent-encoded UTF-8 (RFC 6266).
        self.send_header("Content-Disposition", f'attachment; filename="{name}"' if name.isascii()
                         else "attachment; filename*=UTF-8''" + urllib.parse.quote(name))
        self.send_header("Cache-Control", "no-store")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        block = b"0123456789" * 6554
        sent = 0
        try:
            while sent < size:
                part = block[:min(len(block), size - sent)]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part) if chunked else part)
                sent += len(part)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass  # the shell stopped it

    def handle_api(self, name, method, url, body):
        if name == "next":
            window = urllib.parse.parse_qs(url.query).get("win", ["main"])[0]
            command = self._next_command(window, 5)
            if command is None:
                if self._client_gone():
                    return True
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return True
            content = json.dumps(command, ensure_ascii=False).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(content)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(content)
            return True
        return super().handle_api(name, method, url, body)

    def _next_command(self, window, timeout):
        """The window's next command, or None after timeout or once the page that asked
        has gone (a killed web process leaves its poll behind: the command must wait
        for the page that loads next, not go to a closed connection)."""
        deadline = time.monotonic() + timeout
        commands = self.server.commands(window)
        while time.monotonic() < deadline:
            if self._client_gone():
                return None
            try:
                return commands.get(timeout=0.1)
            except queue.Empty:
                pass
        return None

    def _client_gone(self):
        try:
            readable, _, _ = select.select([self.connection], [], [], 0)
            return bool(readable) and self.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True


class TestServer:
    """The demo server with the test pages under /tolls/e2e/ and /station/e2e/,
    running in a thread of the test process."""

    def __init__(self, port=0, home="/tolls/e2e/main.html", log_path=None, mounts=()):
        self.port, self.home, self.log_path = port, home, log_path
        self.mounts = list(mounts)  # more (URL prefix, folder) pairs, such as files a test made
        self._server = None
        self._thread = None
        self._queues = {}
        self._lock = threading.Lock()

    def start(self):
        self._server = demo_server.make_server(
            self.port, self.log_path, self.home,
            mounts=[("/tolls/e2e", PAGES), ("/station/e2e", PAGES), *self.mounts],
            handler=PollingHandler, quiet=True)
        self._server.commands = self._commands
        self._server.silenced = self._silenced
        self._silence = None
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    def _commands(self, window):
        with self._lock:
            return self._queues.setdefault(window, queue.Queue())

    def silence(self, path_pattern):
        """From now on GET requests whose path matches the regular expression are
        taken and never answered (None: all are answered again)."""
        self._silence = re.compile(path_pattern) if path_pattern else None

    def _silenced(self, path):
        pattern = self._silence
        return bool(pattern and pattern.search(path))

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.port}"

    @property
    def records(self):
        return list(self._server.request_log.records) if self._server else []

    def forget(self):
        """Drops the requests seen so far."""
        self._server.request_log.clear()

    def send(self, window, op, **fields):
        """Queues a command for the test page of that window (see pages/driver.js)."""
        self._commands(window).put(dict(fields, op=op))

    def wait_request(self, path_pattern, timeout=30):
        """The first request whose path matches the regular expression."""
        pattern = re.compile(path_pattern)
        record = self._server.request_log.wait_for(lambda r: pattern.search(r["path"]), timeout)
        if record is None:
            raise AssertionError(f"no request for {path_pattern} within {timeout} s")
        return record

    def wait_event(self, event, timeout=30, **match):
        """The first report of the test pages with this event name (and, when given,
        body fields equal to match)."""
        def wanted(r):
            body = r.get("body")
            if not isinstance(body, dict) or body.get("event") != event:
                return False
            return all(body.get(k) == v for k, v in match.items())
        record = self._server.request_log.wait_for(wanted, timeout)
        if record is None:
            raise AssertionError(f"the page did not report '{event}' {match or ''} within {timeout} s")
        return record["body"]

    def events(self, event):
        return [r["body"] for r in self.records
                if isinstance(r.get("body"), dict) and r["body"].get("event") == event]


def settings_text(sections):
    """INI text from {section: {key: value}}."""
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    for section, values in sections.items():
        parser[section] = {k: str(v) for k, v in values.items()}
    out = io.StringIO()
    parser.write(out)
    return out.getvalue()


class ShellCopy:
    """A program folder copied from the build (copied, not linked: the shell finds
    its folder from its own executable), with settings of the test's choice."""

    def __init__(self, folder, artifacts):
        self.folder = Path(folder)
        self.artifacts = Path(artifacts)
        shutil.copytree(PROGRAM_DIR, self.folder, symlinks=False)
        self.runtime_dir = self.folder.parent / (self.folder.name + "-runtime")
        self.runtime_dir.mkdir(mode=0o700, exist_ok=True)
        self.home_dir = self.folder.parent / (self.folder.name + "-home")
        self.home_dir.mkdir(exist_ok=True)
        self.processes = []

    def protect(self, address, selector):
        out = subprocess.run(
            [str(self.folder / CONFIG_TOOL), "encode", "--selector", str(selector), address],
            capture_output=True, text=True, check=True).stdout
        return out.strip()

    def write_settings(self, address, selector=4, **sections):
        """Settings pointing at address; further sections/keys as keyword dicts,
        e.g. flash={"wait": 5000}."""
        values = {"sys": {"bul": selector, "bu": self.protect(address, selector)}}
        for section, keys in sections.items():
            values.setdefault(section, {}).update(keys)
        (self.folder / SETTINGS_FILE).write_text(settings_text(values), encoding="utf-8")

    def start(self, display, name="shell", env=None, accessible=False, program=PROGRAM_NAME):
        """Starts the program (another of the folder by its name) on the display;
        returns the Popen (also kept for cleanup).
        accessible: let the accessibility service read its windows (display.texts_of)."""
        self.artifacts.mkdir(parents=True, exist_ok=True)
        out = open(self.artifacts / f"{name}.out.txt", "wb")
        environment = display.env(
            HOME=str(self.home_dir),
            XDG_RUNTIME_DIR=str(self.runtime_dir),
            XDG_CONFIG_HOME=str(self.home_dir / ".config"),
            XDG_CACHE_HOME=str(self.home_dir / ".cache"),
            XDG_DATA_HOME=str(self.home_dir / ".local/share"),
            LANG="C.UTF-8",
            # GTK's own key handling, unless a test types through an input method: an
            # installed input-method module would otherwise be every shell's default.
            GTK_IM_MODULE="gtk-im-context-simple",
        )
        # On Wayland the tests find windows through the accessibility service.
        if not accessible and not getattr(display, "wayland", False):
            environment["NO_AT_BRIDGE"] = "1"
        display.share_with(self.runtime_dir)
        environment.update(env or {})
        proc = subprocess.Popen([str(self.folder / program)], cwd=str(self.folder),
                                env=environment, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        proc.log_file = out
        proc.log_path = self.artifacts / f"{name}.out.txt"
        self.processes.append(proc)
        return proc

    def stop_all(self):
        """Ends what the tests started: each shell's process group (the browser's
        helper processes with it) and a speech service it spawned."""
        for proc in self.processes:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                    proc.wait(5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            if proc.poll() is None:
                proc.wait(5)
            proc.log_file.close()
        speech_pid = self.runtime_dir / "speech-dispatcher" / "pid" / "speech-dispatcher.pid"
        if speech_pid.exists():
            try:
                os.kill(int(speech_pid.read_text().strip()), signal.SIGTERM)
            except (ValueError, ProcessLookupError):
                pass


class InputMethod:
    """fcitx5 on a display, with a profile of its own: the US keyboard first and pinyin
    second, switched with fcitx5's trigger key (Ctrl+space). A shell started with
    client_env() types through it the way GTK's module does without fcitx5's key
    snooper (as the Wayland module and some IBus set-ups do): the window's key
    handling sees each key before the input method does."""

    TRIGGER = "ctrl+space"
    NAME = "org.fcitx.Fcitx5"  # its bus name
    PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""
    # What it needs and no more: the bus and its front end, the X connection, the
    # two input methods (pinyin needs punctuation) and the candidate window.
    ADDONS = "dbus,dbusfrontend,xcb,keyboard,pinyin,punctuation,classicui"

    def __init__(self, display, folder, log_path):
        self.display = display
        self.folder = Path(folder)
        self.log_path = Path(log_path)
        self._proc = None
        self._log = None

    def start(self):
        (self.folder / "config" / "fcitx5").mkdir(parents=True, exist_ok=True)
        (self.folder / "config" / "fcitx5" / "profile").write_text(self.PROFILE, "utf-8")
        self.log_path.parent.mkdir(parents=True, exist_ok=True)
        self._log = open(self.log_path, "wb")
        self._proc = subprocess.Popen(
            ["fcitx5", "--disable", "all", "--enable", self.ADDONS],
            env=self._env(), stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
        # Asked by name only once it is on the bus: a call before that would have
        # the bus start a copy of its own (the bus knows fcitx5 as a service).
        wait_until(self._on_bus, 20, interval=0.2, what="fcitx5 on the display's bus")
        return self

    def stop(self):
        end_process(self._proc)
        if self._log:
            self._log.close()

    def _env(self):
        return self.display.env(HOME=str(self.folder), XDG_CONFIG_HOME=str(self.folder / "config"),
                                XDG_DATA_HOME=str(self.folder / "data"))

    def _on_bus(self):
        if self._proc.poll() is not None:
            raise AssertionError(f"fcitx5 ended (see {self.log_path})")
        result = subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", self.NAME],
            env=self._env(), capture_output=True, text=True, timeout=30)
        return "true" in result.stdout

    @staticmethod
    def client_env():
        """The environment of a shell that types through it, without its key snooper."""
        return {"GTK_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx", "FCITX_DISABLE_SNOOPER": "1"}

    def state(self):
        """fcitx5-remote's word on the focused input: 0 none, 1 the keyboard, 2 pinyin."""
        return subprocess.run(["fcitx5-remote"], env=self._env(), capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def switch_to_pinyin(self):
        """Pinyin for the focused input (the trigger key, when it has the keyboard)."""
        if self.state() != "2":
            self.display.key(self.TRIGGER)
        wait_until(lambda: self.state() == "2", 10, interval=0.2, what="pinyin to be on")


class ShellTestCase(unittest.TestCase):
    """One display for the class; per test a temp folder, a shell copy and a server."""

    display = None
    display_class = VirtualDisplay  # WestonDisplay: the same tests on Wayland
    window_manager = True  # False: a bare display (the program brings its own)

    @classmethod
    def setUpClass(cls):
        # Fail, never skip: a suite that quietly runs less would pass.
        missing = requirements.missing()
        if missing:
            raise AssertionError("the end-to-end tests need " + ", ".join(missing)
                                 + ": bash scripts/setup.sh installs them")
        if not (PROGRAM_DIR / PROGRAM_NAME).exists():
            raise AssertionError(f"no built program at {PROGRAM_DIR}")
        cls.display = cls.display_class(window_manager=cls.window_manager).start()

    @classmethod
    def tearDownClass(cls):
        if cls.display:
            cls.display.stop()

    def setUp(self):
        self.artifacts = ARTIFACTS / self.id().split(".", 1)[-1]
        shutil.rmtree(self.artifacts, ignore_errors=True)
        self.artifacts.mkdir(parents=True)
        self._tmp = tempfile.TemporaryDirectory(prefix="shell-e2e-")
        self.tmp = Path(self._tmp.name)
        self.servers = []
        self.copies = []
        self.shot_count = 0
        # Cleanups run even when a subclass's setUp fails half way.
        self.addCleanup(self._release)
        self.display.park_pointer()

    def _release(self):
        if self._outcome_failed():
            try:
                self.display.screenshot(self.artifacts / "at-failure.png")
            except Exception:  # the display itself may be the problem
                pass
        for copy in self.copies:
            copy.stop_all()
        for server in self.servers:
            server.stop()
        self._tmp.cleanup()

    def _outcome_failed(self):
        """Whether this test (or one of its subtests) has failed so far."""
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return False
        return any(test is self or getattr(test, "test_case", None) is self
                   for test, _ in list(result.failures) + list(result.errors))

    # -- building blocks ------------------------------------------------------------

    def start_server(self, port=0, home="/tolls/e2e/main.html", mounts=()):
        server = TestServer(port, home, self.artifacts / "server-log.jsonl", mounts).start()
        self.servers.append(server)
        return server

    def make_copy(self, name="program"):
        copy = ShellCopy(self.tmp / name, self.artifacts)
        self.copies.append(copy)
        return copy

    def shell_on(self, server, name="program", **sections):
        """A copy whose settings point at the server's /tolls (selector 4: the whole
        address is protected), started; returns (copy, process)."""
        copy = self.make_copy(name)
        copy.write_settings(server.origin + "/tolls", selector=4, **sections)
        return copy, copy.start(self.display)

    def wait_ready(self, server, window="main", timeout=40):
        """Waits until the test page of that window runs with _toSoft available."""
        return server.wait_event("ready", timeout, win=window)

    def wait_page_shown(self, window, color=MAIN_PAGE_COLOR, timeout=20):
        """Waits until the window shows its page (the splash or wait panel is gone),
        judged by a pixel away from any text."""
        def shown():
            x, y, w, h = self.display.geometry(window)
            return close_color(self.display.screenshot().pixel(x + w // 4, y + h * 3 // 4), color)
        wait_until(shown, timeout, interval=0.3, what="the page to show")

    def screenshot(self, label):
        self.shot_count += 1
        return self.display.screenshot(self.artifacts / f"{self.shot_count:02d}-{label}.png")

    def wait_settled(self, timeout=10, interval=0.25):
        """The screen once it has settled: two screenshots in a row, interval apart, that
        agree byte for byte (a window that is still being drawn, faded or laid out
        never gives two equal ones)."""
        shots = [self.display.screenshot()]

        def agree():
            time.sleep(interval)
            shots.append(self.display.screenshot())
            del shots[:-2]
            return shots[0].data == shots[1].data
        wait_until(agree, timeout, interval=0, what="the screen to settle")
        return shots[-1]

    def settled_screenshot(self, label, timeout=10):
        """wait_settled, kept among the artefacts as screenshot() keeps its shots."""
        shot = self.wait_settled(timeout)
        self.shot_count += 1
        shot.save(self.artifacts / f"{self.shot_count:02d}-{label}.png")
        return shot

    def wait_log(self, proc, pattern, count=1, timeout=30):
        """The shell's support-log lines that match the regular expression, once there
        are at least count of them."""
        wanted = re.compile(pattern)

        def found():
            lines = [line for line in support_log(proc) if wanted.search(line)]
            return lines if len(lines) >= count else None
        try:
            return wait_until(found, timeout, interval=0.2,
                              what=f"{count} support-log line(s) matching {pattern!r}")
        except AssertionError:
            raise AssertionError(f"fewer than {count} support-log lines match {pattern!r}; "
                                 f"the shell wrote: {support_log(proc)}") from None

    def main_window(self, proc, timeout=20):
        """The shell's largest visible window (its main window)."""
        def find():
            windows = self.display.windows(pid=proc.pid)
            if not windows:
                return None
            return max(windows, key=lambda w: self.display.geometry(w)[2] * self.display.geometry(w)[3])
        return wait_until(find, timeout, what="the shell's main window")

    def new_window(self, proc, known, timeout=20):
        """A visible window of the process that is not in known."""
        def find():
            fresh = [w for w in self.display.windows(pid=proc.pid) if w not in known]
            return fresh[0] if fresh else None
        return wait_until(find, timeout, what="a new window of the shell")

    def open_child(self, server, proc, win, title, **params):
        """Asks the main page for a child window ("url"); returns it once its page runs."""
        params.setdefault("u", f"/e2e/child.html?win={win}")
        params["t"] = title
        server.send("main", "post", msg={"do": "url", "url": params})
        window = self.window_titled(proc, title)
        self.wait_ready(server, win)
        return window

    def window_titled(self, proc, title, timeout=20):
        """The visible window of the process with this title."""
        def find():
            windows = self.display.windows(pid=proc.pid, name=title)
            return windows[0] if windows else None
        try:
            return wait_until(find, timeout, what=f"a window titled {title!r}")
        except AssertionError:
            shown = [self.display.title(w) for w in self.display.windows(pid=proc.pid)]
            raise AssertionError(f"no window titled {title!r}; the shell shows {shown}") from None

    def wait_message_box(self, proc, text, timeout=20, prefix=False):
        """Waits until the process shows a window holding text (a message box: the shell
        must have been started with accessible=True); returns that window's texts.
        prefix: a text of the window only begins with text (a message with a reason)."""
        def holds(shown):
            return shown.startswith(text) if prefix else shown == text

        def find():
            for window in self.display.texts_of(proc.pid):
                if any(holds(shown) for shown in window["texts"]):
                    return window
            return None
        try:
            return wait_until(find, timeout, interval=0.5, what=f"a message box with {text!r}")
        except AssertionError:
            raise AssertionError(f"no window with {text!r}; the shell shows: "
                                 f"{self.display.texts_of(proc.pid)}") from None

    def wait_exit(self, proc, timeout=20):
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the shell did not exit within {timeout} s")

    def assertColor(self, image, x, y, expected, message="", tolerance=8):
        actual = image.pixel(x, y)
        if not close_color(actual, expected, tolerance):
            self.fail(f"pixel ({x},{y}) is #{bytes(actual).hex()}, expected "
                      f"#{bytes(expected).hex()} {message}")


# The private print scheduler's printer that fails: it answers the scheduler's
# listing, takes the job's data and fails it.
FAILING_BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct fail "Unknown" "Fails every job"'; exit 0; fi
cat >/dev/null
echo "ERROR: the printer failed" >&2
exit 1
"""
CUPS_PDF_PPD = Path("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")


class PrivateScheduler:
    """A CUPS scheduler of the test's own, on a unix socket in folder, with one queue
    "Desk" (the cups-pdf description, printing into /dev/null) as its default: it can
    be stopped and started again without touching the machine's printers. Its
    programs are the system's, with one backend of its own: "fail", a printer that
    fails every job."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.socket = self.folder / "cups.sock"
        self.proc = None
        for sub in ("spool", "cache", "state", "log", "tmp"):
            (self.folder / sub).mkdir(parents=True, exist_ok=True)
        if os.geteuid() == 0:
            # A scheduler run by root runs the filters and backends as lp: they write
            # its temporary folder and read its spool, so they may pass through the
            # folders above (a test's temporary folder is its owner's alone).
            (self.folder / "tmp").chmod(0o1777)
            for folder in (self.folder, *self.folder.parents):
                mode = folder.stat().st_mode
                if not mode & stat.S_IXOTH:
                    folder.chmod(mode | stat.S_IXOTH)
        programs = self.folder / "bin"
        (programs / "backend").mkdir(parents=True, exist_ok=True)
        for sub in ("filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"):
            if not (programs / sub).exists():
                (programs / sub).symlink_to(Path("/usr/lib/cups") / sub)
        failing = programs / "backend" / "fail"
        failing.write_text(FAILING_BACKEND)
        failing.chmod(0o755)
        (self.folder / "cupsd.conf").write_text(textwrap.dedent(f"""\
            Listen {self.socket}
            LogLevel warn
            WebInterface No
            Browsing No
            DefaultAuthType None
            <Location />
              Order allow,deny
              Allow all
            </Location>
            <Policy default>
              <Limit All>
                Order deny,allow
              </Limit>
            </Policy>
            """))
        (self.folder / "cups-files.conf").write_text(textwrap.dedent(f"""\
            ServerRoot {self.folder}
            RequestRoot {self.folder / 'spool'}
            CacheDir {self.folder / 'cache'}
            StateDir {self.folder / 'state'}
            TempDir {self.folder / 'tmp'}
            AccessLog {self.folder / 'log' / 'access_log'}
            ErrorLog {self.folder / 'log' / 'error_log'}
            PageLog {self.folder / 'log' / 'page_log'}
            FileDevice Yes
            ServerBin {programs}
            """))

    def env(self):
        return dict(os.environ, CUPS_SERVER=str(self.socket))

    def running(self):
        result = subprocess.run(["lpstat", "-r"], env=self.env(), capture_output=True, text=True)
        return result.stdout.strip() == "scheduler is running"

    def start(self):
        self.proc = subprocess.Popen(
            ["cupsd", "-f", "-c", str(self.folder / "cupsd.conf"),
             "-s", str(self.folder / "cups-files.conf")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self.running, 20, interval=0.2, what="the private print scheduler")
        return self

    def add_default_queue(self):
        subprocess.run(["lpadmin", "-p", "Desk", "-E", "-v", "file:///dev/null",
                        "-P", str(CUPS_PDF_PPD)], env=self.env(), check=True,
                       capture_output=True)
        subprocess.run(["lpadmin", "-d", "Desk"], env=self.env(), check=True)

    def add_failing_queue(self, name):
        """A queue whose printer fails every job: the job is aborted (the error
        policy abort-job), and the queue goes on taking jobs."""
        subprocess.run(["lpadmin", "-p", name, "-E", "-v", "fail:/", "-P", str(CUPS_PDF_PPD),
                        "-o", "printer-error-policy=abort-job"], env=self.env(), check=True,
                       capture_output=True)

    def make_default(self, name):
        subprocess.run(["lpadmin", "-d", name], env=self.env(), check=True)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(10)
        wait_until(lambda: not self.running(), 10, what="the print scheduler to stop")
