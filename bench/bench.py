"""Benchmarks of the station shell against the floor (a minimal WebKitGTK program,
bench/floor/minimal_webkit.cpp) and, when installed, `chromium --app`.

All programs run on one virtual display (Xvfb + openbox) against one benchmark
server: the demo server serving the demo's own pages, each with the page driver
(tests/e2e/pages/driver.js, its benchmark commands)
added (see BenchHandler). Runs of the programs are interleaved, in a rotating
order, so that the machine's other load falls on all of them alike.

Measures, per run:
  start     seconds from the spawn until the page's load event has reached the
            server (the page reports it at once; every program pays that fetch)
  memory    PSS of every process of the program (its process tree and session:
            UI, web, network and helper processes) 2 s after the load; also its
            anonymous part, which other processes on the machine do not move
  child     extra PSS per further child window ("url" message; floor and shell)
  messages  page-to-host messages per second: time to drain N messages with no
            known command, measured as the delay of a following {do:"Max"} until
            the page sees the resize, less that delay alone (floor and shell)
  echo      page-to-host-to-page round trips per second: the floor, and the shell
            with an echo message added (bench/shell_echo; no message of the shell
            itself answers at once)
  scroll    a start of its own on the demo's longest page (records.html, a table
            of a few thousand rows): the page scrolls its list a little in every
            animation frame; the times between frames, median and 95th percentile
and, for the shell alone, when the splash panel is first on screen compared with
when its network and web processes start and when the page is first requested.

    python3 bench/bench.py --build build [--runs 5] [--port 17841] [--out FILE]
"""

import argparse
import json
import os
import queue
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent
sys.path.insert(0, str(REPO / "demo"))
sys.path.insert(0, str(REPO / "tests" / "e2e"))
import server as demo_server  # noqa: E402  (demo/server.py)
from displays import SCREEN, VirtualDisplay  # noqa: E402,F401  (the end-to-end tests' display)

DEFAULT_PORT = 17841
SETTLE_SECONDS = 2.0
WEB_PROCESS = "WebKitWebProces"  # WebKit's web process, as /proc names it (15 characters)
# WebKit has a busy spell of a few seconds after a load and the first paint, not
# at the same moment in every program (the shell paints its page when the splash
# goes): round trips are timed from this long after the load, in enough blocks
# that a late spell shows as a slow block and not as the median.
ECHO_SETTLE_SECONDS = 6.0
ECHO_BLOCKS = 20
SPLASH_COLOR = "457569"  # flash.bgColor of the demo settings
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
CHROMIUM = shutil.which("chromium") or ("/usr/bin/chromium" if os.path.exists("/usr/bin/chromium") else None)

# Ratios to the floor (the shell's figure divided by the floor's), except child_mb.
GOALS = {"start": 0.90, "memory": 0.75, "child_mb": 30.0, "messages": 0.90,
         "scroll_median": 1.0, "scroll_p95": 1.2}
# The scroll measure: untimed frames first, then timed ones, each `step` pixels on.
SCROLL_WARMUP_FRAMES = 30
SCROLL_FRAMES = 300
SCROLL_STEP_PX = 12
SCROLL_SETTLE_SECONDS = 3.0  # after the load: the shell's splash goes 1 s after it


def log(text):
    print(f"bench: {text}", flush=True)


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def percentile(values, fraction):
    """The value below which `fraction` of the values lie (nearest rank)."""
    ordered = sorted(values)
    if not ordered:
        return None
    rank = max(1, -(-len(ordered) * fraction // 1))  # ceil without floats drifting
    return ordered[int(rank) - 1]


def port_in_use(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


# -- processes ---------------------------------------------------------------------

def proc_stat(pid):
    """(comm, the fields after it, from the state on) of /proc/PID/stat; None when
    the process is gone. The command name may hold spaces and parentheses."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    return stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()


def process_table():
    """{pid: (comm, ppid, session)} of every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = proc_stat(entry)
        if stat is None:
            continue
        comm, fields = stat
        table[int(entry)] = (comm, int(fields[1]), int(fields[3]))
    return table


def started_at(pid):
    """When a process started, on the time.monotonic() clock (to the kernel's
    10 ms tick); None when it is gone."""
    stat = proc_stat(pid)
    if stat is None:
        return None
    since_boot = int(stat[1][19]) / os.sysconf("SC_CLK_TCK")
    return since_boot - (time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic())


def members(root):
    """Processes of a program: root's descendants and everything in its session."""
    table = process_table()
    found = {pid for pid, (_, _, session) in table.items() if session == root}
    found.add(root)
    changed = True
    while changed:
        changed = False
        for pid, (_, ppid, _) in table.items():
            if ppid in found and pid not in found:
                found.add(pid)
                changed = True
    return {pid: table[pid][0] for pid in found if pid in table}


def rollup_kb(pid):
    """The kB fields of /proc/PID/smaps_rollup (Pss, Pss_Anon, Pss_File, ...)."""
    fields = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[2] == "kB":
                fields[parts[0].rstrip(":")] = int(parts[1])
    except OSError:
        pass
    return fields


def pss_kb(pid):
    return rollup_kb(pid).get("Pss", 0)


def memory_of(root):
    """(total PSS in MB, {comm: MB, "kind:Pss_Anon": MB, ...}) of a program's processes.
    The kinds split the total: anonymous memory is the program's own; file pages
    (libraries, fonts) are shared with every other process mapping them, so their
    share moves with what else runs on the machine."""
    parts, counts, kinds = {}, {}, {}
    for pid, comm in members(root).items():
        fields = rollup_kb(pid)
        parts[comm] = parts.get(comm, 0) + fields.get("Pss", 0) / 1024
        counts[comm] = counts.get(comm, 0) + 1
        for kind in ("Pss_Anon", "Pss_File", "Pss_Shmem"):
            kinds[kind] = kinds.get(kind, 0) + fields.get(kind, 0) / 1024
        kinds[f"anon:{comm}"] = kinds.get(f"anon:{comm}", 0) + fields.get("Pss_Anon", 0) / 1024
    named = {(f"{comm} x{counts[comm]}" if counts[comm] > 1 else comm): mb
             for comm, mb in parts.items()}
    named.update({(k if k.startswith("anon:") else f"kind:{k}"): mb for k, mb in kinds.items()})
    return sum(parts.values()), named


# -- server ----------------------------------------------------------------------

class BenchHandler(demo_server.DemoHandler):
    """The demo routes; the demo's pages with the page driver added and their local.assets
    images served from here (so that every program loads the same resources: the
    floor and chromium have no local.assets); plus
      POST <app>/api/bench       a report of the page driver, stamped with its arrival
      GET  <app>/api/next?page=  the next command for that page (held up to 5 s)"""

    RUNNER = "bench"  # which of the page driver's command sets the pages get
    # A response's headers and body go out as two writes: with Nagle's algorithm
    # the body waited for the client's delayed acknowledgement of the headers
    # (40 ms on a kept-alive connection), a wait that production servers, which
    # set TCP_NODELAY, do not make. It inflated every program's start alike.
    disable_nagle_algorithm = True

    BENCH_PAGES = {"/tolls/": "index.html", "/tolls/index.html": "index.html",
                   "/tolls/child.html": "child.html", "/tolls/records.html": "records.html"}

    def _handle(self, method):
        arrival = time.monotonic()
        path = urllib.parse.urlsplit(self.path).path
        if path == "/tolls/":
            self.server.bench.page_requested(arrival)
        page = self.BENCH_PAGES.get(path)
        if path == "/tolls/":
            page = self.server.bench.home_page
        if page and method == "GET":
            self._send_bench_page(page)
            return
        self.arrival = arrival
        super()._handle(method)

    def _send_bench_page(self, name):
        text = (Path(demo_server.APP_DIR) / name).read_text(encoding="utf-8")
        text = text.replace("https://local.assets/", "/tolls/bench/assets/")
        script = f'<script src="/tolls/bench/driver/driver.js" data-runner="{self.RUNNER}"></script>'
        text = text.replace("</head>", script + "\n</head>", 1)
        self._send_fresh(text.encode("utf-8"), "text/html; charset=utf-8")

    def _send_fresh(self, content, content_type):
        """A 200 answer that is never to be stored (each poll asks the server again)."""
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(content)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(content)

    def handle_api(self, name, method, url, body):
        if name == "bench" and isinstance(body, dict):
            self.server.bench.report(self.arrival, body)
            self._no_content()
            return True
        if name == "next":
            page = urllib.parse.parse_qs(url.query).get("page", [""])[0]
            try:
                command = self.server.bench.commands(page).get(timeout=5)
            except queue.Empty:
                self._no_content()
                return True
            self._send_fresh(json.dumps(command).encode("utf-8"), "application/json")
            return True
        return super().handle_api(name, method, url, body)

    def _no_content(self):
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()


class BenchServer:
    """The server in a thread of this process, with the reports of the current run."""

    def __init__(self, port, handler=None):
        self._server = demo_server.make_server(
            port, mounts=[("/tolls/bench/assets", REPO / "demo" / "assets"),
                          ("/tolls/bench/driver", REPO / "tests" / "e2e" / "pages"),
                          ("/tolls/bench", HERE / "pages")],
            handler=handler or BenchHandler, quiet=True)
        self._server.bench = self
        self.port = self._server.server_address[1]
        self._lock = threading.Condition()
        self._queues = {}
        self.home_page = "index.html"  # what the server address shows
        self.reset()
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    @property
    def address(self):
        return f"http://127.0.0.1:{self.port}/tolls"

    def stop(self):
        self._server.shutdown()
        self._server.server_close()

    def reset(self):
        with self._lock:
            self.reports = []
            self.first_page_request = None

    def page_requested(self, arrival):
        with self._lock:
            if self.first_page_request is None:
                self.first_page_request = arrival

    def report(self, arrival, body):
        with self._lock:
            self.reports.append(dict(body, arrival=arrival))
            self._lock.notify_all()

    def commands(self, page):
        with self._lock:
            return self._queues.setdefault(page, queue.Queue())

    def wait_report(self, timeout, predicate=None, **match):
        """The first report of this run whose fields equal match (and for which
        predicate holds); None after timeout."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for r in self.reports:
                    if all(r.get(k) == v for k, v in match.items()) and (
                            predicate is None or predicate(r)):
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(left)

    def run_command(self, page, timeout, **command):
        """Has the page carry out a command; the value it reports, or raises."""
        count = len([r for r in self.reports if r.get("event") == "done"])
        self.commands(page).put(command)
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                done = [r for r in self.reports if r.get("event") == "done"]
                if len(done) > count:
                    value = done[count]["value"]
                    if "error" in value:
                        raise RuntimeError(f"{command['op']}: {value['error']}")
                    return value["value"]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError(f"{command['op']}: no answer within {timeout} s")
                self._lock.wait(left)


# -- programs ------------------------------------------------------------------------

class Program:
    """One kind of program; start() gives a running instance in a fresh folder
    (with `desk` set, the same program folder and home for every start, as a desk
    starts it every morning: what the last run left is there each time)."""

    name = ""
    desk = False
    children = True  # opens child windows on the page's "url" message
    messages = True  # carries out "Max" (the drain measure)
    echo = False     # answers {do:"echo"} (the round-trip measure)
    memory = True    # measured for start and memory

    def __init__(self, display, server, work):
        self.display, self.server, self.work = display, server, Path(work)
        self.extra_env = {}

    def command(self, folder):
        raise NotImplementedError

    def start(self, run_id):
        folder = self.work / f"{self.name}-{run_id}"
        folder.mkdir(parents=True)
        kept = self.work / f"{self.name}-desk" if self.desk else folder
        home, runtime = kept / "home", folder / "runtime"
        home.mkdir(parents=True, exist_ok=True)
        runtime.mkdir(mode=0o700)
        argv, cwd = self.command(kept)
        t0 = time.monotonic_ns()
        env = self.display.env(
            HOME=str(home), XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(home / ".config"),
            XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local/share"),
            LANG="C.UTF-8", NO_AT_BRIDGE="1", BENCH_T0_NS=str(t0), **self.extra_env)
        out = open(folder / "output.txt", "wb")
        proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                start_new_session=True)
        proc.t0 = t0 / 1e9
        proc.folder = folder
        proc.out = out
        proc.runtime = runtime
        return proc

    def outside_processes(self, proc):
        """Services the program started that left its session (pid list)."""
        return []

    def stop(self, proc):
        for sig, wait in ((signal.SIGTERM, 5), (signal.SIGKILL, 5)):
            pids = members(proc.pid)
            if proc.poll() is not None and len(pids) <= 1:
                break
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + wait
            while time.monotonic() < deadline:
                proc.poll()
                if not [p for p in members(proc.pid) if p != proc.pid] and proc.returncode is not None:
                    break
                time.sleep(0.1)
        if proc.poll() is None:
            proc.wait(5)
        for pid in self.outside_processes(proc):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        proc.out.close()
        # Only the program's output is kept; the copies and profiles are large
        # (a desk's copy stays for the next start, outside this folder).
        for entry in proc.folder.iterdir():
            if entry.is_dir():
                shutil.rmtree(entry, ignore_errors=True)


class Floor(Program):
    name = "floor"
    echo = True

    def __init__(self, display, server, work, binary):
        super().__init__(display, server, work)
        self.binary = binary

    def command(self, folder):
        return [str(self.binary), self.server.address, "max"], folder


class Shell(Program):
    name = "shell"

    def __init__(self, display, server, work, program_dir, desk=True):
        super().__init__(display, server, work)
        self.program_dir = Path(program_dir)
        self.desk = desk
        # The start-up's steps (its "start-steps" line, a debug line).
        self.extra_env = {"G_MESSAGES_DEBUG": "station-shell"}

    def command(self, folder):
        copy = folder / "station-shell"
        if not copy.exists():
            self._copy(copy)
        return [str(copy / "station-shell")], copy

    def _copy(self, copy):
        shutil.copytree(self.program_dir, copy, symlinks=False)
        if self.server.port != DEFAULT_PORT:
            self._point_at(copy, self.server.address)

    @staticmethod
    def _point_at(copy, address):
        # Selector 4: the whole address is protected (selectors 1 and 2 end in :17841).
        bu = subprocess.run([str(copy / "station-shell-config"), "encode", "--selector", "4", address],
                            capture_output=True, text=True, check=True).stdout.strip()
        settings = copy / "CustomCache/EBWebView/WebView2Setting"
        text = settings.read_text(encoding="utf-8")
        text = re.sub(r"(?m)^bul=.*$", "bul=4", text)
        text = re.sub(r"(?m)^bu=.*$", lambda _: "bu=" + bu, text)
        settings.write_text(text, encoding="utf-8")

    def outside_processes(self, proc):
        # The speech service the shell's voice starts leaves the session (it daemonises).
        pid_file = proc.runtime / "speech-dispatcher" / "pid" / "speech-dispatcher.pid"
        try:
            pid = int(pid_file.read_text().strip())
        except (OSError, ValueError):
            return []
        return list(members(pid)) if Path(f"/proc/{pid}").exists() else []


class ShellWithSettings(Shell):
    """The shell with some of its settings changed in its copy (--alt SECTION.KEY=VALUE),
    or another build of it (--other NAME=BUILD), shown beside the shell as built."""

    def __init__(self, display, server, work, program_dir, changes, label=None, desk=True,
                 env=None):
        super().__init__(display, server, work, program_dir, desk)
        self.changes = changes
        self.extra_env.update(env or {})
        self.name = "shell " + (label or " ".join(f"{s}.{k}={v}" for s, k, v in changes))

    def _copy(self, copy):
        super()._copy(copy)
        settings = copy / "CustomCache/EBWebView/WebView2Setting"
        text = settings.read_text(encoding="utf-8")
        for section, key, value in self.changes:
            text = set_ini_value(text, section, key, value)
        settings.write_text(text, encoding="utf-8")


def set_ini_value(text, section, key, value):
    """The INI text with key=value in [section] (replaced, or added to the section)."""
    lines, current, done = text.splitlines(), None, False
    out = []
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("[") and stripped.endswith("]"):
            if current == section and not done:
                out.append(f"{key}={value}")
                done = True
            current = stripped[1:-1]
        elif current == section and stripped.split("=", 1)[0].strip() == key:
            if not done:
                out.append(f"{key}={value}")
                done = True
            continue
        out.append(line)
    if not done:
        if current != section:
            out.append(f"[{section}]")
        out.append(f"{key}={value}")
    return "\n".join(out) + "\n"


class ShellEcho(Shell):
    """The shell with an echo message (bench/shell_echo): round trips only."""

    name = "shell-echo"
    children = False
    messages = False
    echo = True
    memory = False

    def __init__(self, display, server, work, program_dir, binary, desk=True):
        super().__init__(display, server, work, program_dir, desk)
        self.binary = binary

    def command(self, folder):
        argv, cwd = super().command(folder)
        return [str(self.binary)] + argv, cwd


class Chromium(Program):
    name = "chromium"
    children = False
    messages = False

    def command(self, folder):
        return [CHROMIUM, f"--app={self.server.address}", f"--user-data-dir={folder / 'profile'}",
                "--no-sandbox",  # root on these machines: chromium refuses its sandbox
                "--no-first-run", "--no-default-browser-check", "--password-store=basic",
                "--disable-background-networking", "--disable-component-update",
                "--start-maximized"], folder


# -- one run -------------------------------------------------------------------------

STEPS_LINE = re.compile(r"start-steps: start ([\d.]+)((?:; [\w-]+ [\d.-]+\+[\d.]+)*)")


def start_steps(proc):
    """The shell's start-up steps from its output: {step: (begin, length)} in seconds,
    the begins from the spawn."""
    try:
        text = (proc.folder / "output.txt").read_text(errors="replace")
    except OSError:
        return {}
    found = STEPS_LINE.search(text)
    if not found:
        return {}
    zero = float(found.group(1)) / 1000 - proc.t0  # the program's main() after the spawn
    steps = {"spawn-to-main": (0.0, zero)}
    for name, begin, length in re.findall(r"; ([\w-]+) ([\d.-]+)\+([\d.]+)", found.group(2)):
        steps.setdefault(name, (zero + float(begin) / 1000, float(length) / 1000))
    return steps


def measure(program, run_id, children, messages, reps, echoes):
    """The measures of one start of the program (a dict; 'error' when it failed)."""
    server = program.server
    server.reset()
    proc = program.start(run_id)
    result = {"program": program.name, "run": run_id}
    try:
        loaded = server.wait_report(60, event="loaded", win="main")
        if loaded is None:
            raise RuntimeError("the page did not load within 60 s")
        if program.memory:
            result["start"] = loaded["arrival"] - proc.t0
            if server.first_page_request:
                result["page_request"] = server.first_page_request - proc.t0
            # The start split where the engine's own start takes over: what comes
            # before the first web process is the program's (and WebKit's start in
            # it), what comes after is the web process's and the page's.
            web = [started_at(pid) for pid, comm in members(proc.pid).items()
                   if comm == WEB_PROCESS]
            web = [t for t in web if t is not None]
            if web:
                result["web_process"] = min(web) - proc.t0
            time.sleep(SETTLE_SECONDS)
            result["memory"], result["parts"] = memory_of(proc.pid)
            result["anon"] = result["parts"]["kind:Pss_Anon"]
            inside = members(proc.pid)
            outside = [pid for pid in program.outside_processes(proc) if pid not in inside]
            if outside:
                result["outside"] = sum(pss_kb(p) for p in outside) / 1024
        page = loaded["page"]
        if program.children or program.messages or program.echo:
            ready = server.wait_report(15, event="ready", win="main")
            if not (ready and ready["value"]):
                raise RuntimeError("the page has no _toSoft")
        # One window, settled, scripts warmed up: the same state for every host.
        if program.echo and echoes:
            time.sleep(max(0.0, loaded["arrival"] + ECHO_SETTLE_SECONDS - time.monotonic()))
            blocks = server.run_command(page, 180, op="echo", count=echoes, warmup=echoes,
                                        blocks=ECHO_BLOCKS)
            rates = [b["count"] / b["ms"] * 1000 for b in blocks]
            result["echo_blocks"] = rates
            # The best block: the path's own cost, with the engine's busy spells left out.
            result["echo_per_s"] = max(rates)
            result["echo_median_per_s"] = median(rates)
        if program.children and children:
            totals, anon = [result["memory"]], [result["anon"]]
            for n in range(1, children + 1):
                server.run_command(page, 10, op="child", n=n)
                child = server.wait_report(30, lambda r, n=n: r["value"]["n"] == str(n),
                                           event="loaded", win="child")
                if child is None:
                    raise RuntimeError(f"child window {n} did not load")
                time.sleep(SETTLE_SECONDS)
                total, parts = memory_of(proc.pid)
                totals.append(total)
                anon.append(parts["kind:Pss_Anon"])
                result[f"parts_child{n}"] = parts
            result["child_totals"] = totals
            result["child_extra"] = [b - a for a, b in zip(totals, totals[1:])]
            result["child_extra_anon"] = [b - a for a, b in zip(anon, anon[1:])]
        if program.messages and messages:
            drained = server.run_command(page, 300, op="drain", messages=messages, reps=reps)
            none, full = median(drained["none"]), median(drained["full"])
            per_message = (full - none) / messages
            result["drain"] = drained
            result["messages_per_s"] = 1000 / per_message if per_message > 0 else None
        if program.name == "floor":
            text = (proc.folder / "output.txt").read_text(errors="replace")
            found = re.search(r"load finished ([\d.]+) s", text)
            if found:
                result["load_finished"] = float(found.group(1))
    except Exception as error:  # a failed run is reported, the others go on
        result["error"] = str(error)
    finally:
        program.stop(proc)
    if isinstance(program, Shell):
        result["steps"] = start_steps(proc)
    return result


def measure_scroll(program, run_id):
    """Frame times while the demo's longest page scrolls (a start of its own)."""
    server = program.server
    server.reset()
    server.home_page = "records.html"
    proc = program.start(f"scroll-{run_id}")
    result = {"program": program.name, "run": run_id, "measure": "scroll"}
    try:
        loaded = server.wait_report(60, event="loaded", win="main")
        if loaded is None:
            raise RuntimeError("the records page did not load within 60 s")
        time.sleep(max(0.0, loaded["arrival"] + SCROLL_SETTLE_SECONDS - time.monotonic()))
        value = server.run_command(loaded["page"], 120, op="scroll", warmup=SCROLL_WARMUP_FRAMES,
                                   frames=SCROLL_FRAMES, step=SCROLL_STEP_PX)
        frames = value["frames"]
        result["scroll_median"] = median(frames)
        result["scroll_p95"] = percentile(frames, 0.95)
        result["scroll_max"] = max(frames)
        result["scroll_height"] = value["height"]
    except Exception as error:
        result["error"] = str(error)
    finally:
        server.home_page = "index.html"
        program.stop(proc)
    return result


def splash_probe(program, run_id, work):
    """When the shell's splash is first on screen, against when its web process
    starts and when it requests the page (seconds after the spawn)."""
    server = program.server
    server.reset()
    shot = Path(work) / f"splash-{run_id}.png"
    points = [f"{SCREEN[0] // 2},{SCREEN[1] // 2}", f"{SCREEN[0] // 2},{SCREEN[1] * 4 // 5}"]
    probe = subprocess.Popen([SYSTEM_PYTHON, str(HERE / "splash_probe.py"), "8", "0.15", str(shot)]
                             + points, env=program.display.env(), stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    if probe.stdout.readline().strip() != "ready":
        raise RuntimeError("the splash probe cannot read the screen")
    proc = program.start(f"splash-{run_id}")
    probe.stdin.write(f"go {proc.t0}\n")
    probe.stdin.flush()
    first = {"WebKitNetworkPr": None, "WebKitWebProces": None}
    try:
        deadline = time.monotonic() + 8
        while time.monotonic() < deadline and None in first.values():
            running = set(members(proc.pid).values())
            for name in first:
                if first[name] is None and name in running:
                    first[name] = time.monotonic() - proc.t0
            time.sleep(0.005)
        server.wait_report(20, event="loaded", win="main")
        lines = probe.communicate(timeout=30)[0].splitlines()
    finally:
        program.stop(proc)
        if probe.poll() is None:
            probe.kill()
    splash = None
    shot_pixel = None
    for line in lines:
        parts = line.split()
        if parts[0] == "pixel" and parts[4] == SPLASH_COLOR and splash is None:
            splash = float(parts[1]) - proc.t0
    # What the centre showed 150 ms after the start: the last change before then.
    for line in lines:
        parts = line.split()
        if parts[0] == "pixel" and parts[2] == points[0].split(",")[0] and parts[3] == points[0].split(",")[1]:
            if float(parts[1]) - proc.t0 <= 0.15:
                shot_pixel = parts[4]
    return {"splash": splash, "network_process": first["WebKitNetworkPr"],
            "web_process": first["WebKitWebProces"],
            "page_request": server.first_page_request - proc.t0 if server.first_page_request else None,
            "centre_at_150ms": shot_pixel, "screenshot": str(shot)}


# -- report --------------------------------------------------------------------------

def fmt(value, digits=2, unit=""):
    return "n/a" if value is None else f"{value:.{digits}f}{unit}"


def summarise(results, programs):
    by = {p.name: [r for r in results if r["program"] == p.name and "error" not in r]
          for p in programs}
    summary = {}
    for name, runs in by.items():
        def per_run_mean(key):
            return median([statistics.mean(r[key]) for r in runs if r.get(key)])
        summary[name] = {
            "runs": len([r for r in runs if r.get("measure") != "scroll"]),
            "start": median([r.get("start") for r in runs]),
            "page_request": median([r.get("page_request") for r in runs]),
            "web_process": median([r.get("web_process") for r in runs]),
            "after_web_process": median([r["start"] - r["web_process"] for r in runs
                                         if r.get("start") and r.get("web_process")]),
            "memory": median([r.get("memory") for r in runs]),
            "anon": median([r.get("anon") for r in runs]),
            "outside": median([r.get("outside") for r in runs]),
            "child_mb": per_run_mean("child_extra"),
            "child_anon": per_run_mean("child_extra_anon"),
            "child_max": max((max(r["child_extra"]) for r in runs if r.get("child_extra")),
                             default=None),
            "messages_per_s": median([r.get("messages_per_s") for r in runs]),
            "echo_per_s": median([r.get("echo_per_s") for r in runs]),
            "echo_median_per_s": median([r.get("echo_median_per_s") for r in runs]),
            "load_finished": median([r.get("load_finished") for r in runs]),
            "scroll_median": median([r.get("scroll_median") for r in runs]),
            "scroll_p95": median([r.get("scroll_p95") for r in runs]),
            "steps": {name: (median([r["steps"][name][0] for r in runs
                                     if name in r.get("steps", {})]),
                             median([r["steps"][name][1] for r in runs
                                     if name in r.get("steps", {})]))
                      for name in dict.fromkeys(n for r in runs for n in r.get("steps", {}))},
        }
    return summary


def start_notes(summary):
    """When the shell's start misses its goal: by how much, and in which part."""
    floor, shell = summary.get("floor", {}), summary.get("shell", {})
    r = ratio(shell.get("start"), floor.get("start"))
    if r is None or r <= GOALS["start"]:
        return []
    over = shell["start"] - GOALS["start"] * floor["start"]
    text = (f"start: {r:.2f} x the floor's, {over * 1000:.0f} ms more than the goal of "
            f"{GOALS['start']:.2f} x allows")
    if shell.get("web_process") and floor.get("web_process"):
        before = shell["web_process"] - floor["web_process"]
        after = (shell.get("after_web_process") or 0) - (floor.get("after_web_process") or 0)
        text += (f". Up to the web process's start the shell takes {before * 1000:+.0f} ms against "
                 "the floor (its steps are in the start-up table); from there to the load event, "
                 f"the web process's start and the page's load, {after * 1000:+.0f} ms")
    return [text]


def ratio(a, b):
    return a / b if a is not None and b else None


def verdict(ok):
    return "n/a" if ok is None else ("yes" if ok else "**no**")


def start_steps_table(summary):
    """The shells' start-up steps: when each began after the spawn and how long it took."""
    shells = [name for name in summary if name == "shell" or name.startswith("shell ")]
    shells = [name for name in shells if summary[name].get("steps")]
    if not shells:
        return []
    names = list(dict.fromkeys(n for name in shells for n in summary[name]["steps"]))
    names.sort(key=lambda n: min(summary[s]["steps"][n][0] for s in shells
                                 if n in summary[s]["steps"]))
    lines = ["", "Start-up steps of the program's part (medians; when each began after the "
             "spawn + how long it took, in ms; the page is asked for when `load` ends):", "",
             "| step | " + " | ".join(shells) + " |", "|---|" + "---|" * len(shells)]
    for n in names:
        cells = []
        for s in shells:
            begin, length = summary[s]["steps"].get(n, (None, None))
            cells.append("-" if begin is None else f"{begin * 1000:.0f} +{length * 1000:.1f}")
        lines.append(f"| {n} | " + " | ".join(cells) + " |")
    return lines


def report_text(summary, splash, results, args, notes):
    floor = summary.get("floor", {})
    shell = summary.get("shell", {})
    echo = summary.get("shell-echo", {})
    chrome = summary.get("chromium")
    # Shell copies with other settings: a column each, with their ratio to the floor.
    others = [name for name in summary if name.startswith("shell ")]

    def check(value, limit, at_most=True):
        if value is None:
            return None
        return value <= limit if at_most else value >= limit

    def extra(key, digits, unit, with_ratio=True):
        cells = []
        for name in others:
            value = summary[name].get(key)
            text = fmt(value, digits, unit)
            r = ratio(value, floor.get(key))
            cells.append(f"{text} ({fmt(r)} x)" if with_ratio and r is not None else text)
        return cells + [fmt(chrome and chrome.get(key), digits, unit)]

    def none():
        return ["-"] * len(others) + ["-"]

    rows = []  # measure, floor, shell, shell/floor, goal, met, others..., chromium
    r = ratio(shell.get("start"), floor.get("start"))
    met = check(r, GOALS["start"])
    if met and chrome and chrome.get("start") is not None:
        met = shell["start"] < chrome["start"]
    rows.append(["start to page loaded (load event at the server)", fmt(floor.get("start"), 3, " s"),
                 fmt(shell.get("start"), 3, " s"), fmt(r),
                 f"<= {GOALS['start']:.2f}" + (", < chromium" if chrome else ""),
                 verdict(met)] + extra("start", 3, " s"))
    r = ratio(shell.get("web_process"), floor.get("web_process"))
    rows.append(["  of it up to the web process's start (the program's part)",
                 fmt(floor.get("web_process"), 3, " s"), fmt(shell.get("web_process"), 3, " s"),
                 fmt(r), "-", "-"] + extra("web_process", 3, " s")[:-1] + ["-"])
    r = ratio(shell.get("after_web_process"), floor.get("after_web_process"))
    rows.append(["  of it from there to the load event (the web process's part)",
                 fmt(floor.get("after_web_process"), 3, " s"),
                 fmt(shell.get("after_web_process"), 3, " s"), fmt(r), "-", "-"]
                + extra("after_web_process", 3, " s")[:-1] + ["-"])
    r = ratio(shell.get("memory"), floor.get("memory"))
    rows.append(["memory, one window (PSS of the whole tree)", fmt(floor.get("memory"), 0, " MB"),
                 fmt(shell.get("memory"), 0, " MB"), fmt(r), f"<= {GOALS['memory']:.2f}",
                 verdict(check(r, GOALS["memory"]))] + extra("memory", 0, " MB"))
    r = ratio(shell.get("anon"), floor.get("anon"))
    below_chromium = (check(shell.get("anon"), chrome.get("anon")) if chrome and chrome.get("anon")
                      else None)
    rows.append(["  of it anonymous (the programs' own; steadier)", fmt(floor.get("anon"), 0, " MB"),
                 fmt(shell.get("anon"), 0, " MB"), fmt(r), "< chromium's",
                 verdict(below_chromium)] + extra("anon", 0, " MB"))
    rows.append(["each further child window (PSS)", fmt(floor.get("child_mb"), 1, " MB"),
                 f"{fmt(shell.get('child_mb'), 1, ' MB')} (max {fmt(shell.get('child_max'), 1, ' MB')})",
                 "-", "<= 30 MB", verdict(check(shell.get("child_mb"), GOALS["child_mb"]))]
                + extra("child_mb", 1, " MB", with_ratio=False)[:-1] + ["-"])
    rows.append(["  of it anonymous", fmt(floor.get("child_anon"), 1, " MB"),
                 fmt(shell.get("child_anon"), 1, " MB"), "-", "(<= 30 MB)",
                 verdict(check(shell.get("child_anon"), GOALS["child_mb"]))]
                + extra("child_anon", 1, " MB", with_ratio=False)[:-1] + ["-"])
    r = ratio(echo.get("echo_per_s"), floor.get("echo_per_s"))
    rows.append(["page-to-host-to-page round trips per second (best block)",
                 fmt(floor.get("echo_per_s"), 0, "/s"),
                 fmt(echo.get("echo_per_s"), 0, "/s") + " (shell_echo)", fmt(r), ">= 0.90",
                 verdict(check(r, GOALS["messages"], at_most=False))] + none())
    r = ratio(echo.get("echo_median_per_s"), floor.get("echo_median_per_s"))
    rows.append(["  median block", fmt(floor.get("echo_median_per_s"), 0, "/s"),
                 fmt(echo.get("echo_median_per_s"), 0, "/s"), fmt(r), "(>= 0.90)",
                 verdict(check(r, GOALS["messages"], at_most=False))] + none())
    r = ratio(shell.get("messages_per_s"), floor.get("messages_per_s"))
    rows.append(["page-to-host messages per second (drain)", fmt(floor.get("messages_per_s"), 0, "/s"),
                 fmt(shell.get("messages_per_s"), 0, "/s"), fmt(r), "(>= 0.90)",
                 verdict(check(r, GOALS["messages"], at_most=False))]
                + extra("messages_per_s", 0, "/s")[:-1] + ["-"])
    r = ratio(shell.get("scroll_median"), floor.get("scroll_median"))
    rows.append(["scrolling the longest table: time between frames, median",
                 fmt(floor.get("scroll_median"), 1, " ms"), fmt(shell.get("scroll_median"), 1, " ms"),
                 fmt(r), f"<= {GOALS['scroll_median']:.2f}",
                 verdict(check(r, GOALS["scroll_median"]))] + extra("scroll_median", 1, " ms"))
    r = ratio(shell.get("scroll_p95"), floor.get("scroll_p95"))
    rows.append(["  95th percentile", fmt(floor.get("scroll_p95"), 1, " ms"),
                 fmt(shell.get("scroll_p95"), 1, " ms"), fmt(r), f"<= {GOALS['scroll_p95']:.2f}",
                 verdict(check(r, GOALS["scroll_p95"]))] + extra("scroll_p95", 1, " ms"))
    if splash:
        # The engine is up when it asks for the page; its processes start while
        # the splash is drawn.
        good = [x for x in splash if x.get("splash") is not None and x.get("page_request") is not None]
        before = len(good) == len(splash) and all(x["splash"] < x["page_request"] for x in good)
        splash_at = median([x.get("splash") for x in splash])
        web_at = median([x.get("web_process") for x in splash])
        network_at = median([x.get("network_process") for x in splash])
        request_at = median([x.get("page_request") for x in splash])
        rows.append(["splash on screen before the web engine is up (asks for the page)", "-",
                     f"splash {fmt(splash_at, 3, ' s')}; network process {fmt(network_at, 3, ' s')}, "
                     f"web process {fmt(web_at, 3, ' s')}, page request {fmt(request_at, 3, ' s')}",
                     "-", "before", verdict(before)] + none())

    head = ["measure", "floor", "shell", "shell / floor", "goal", "met"] + others
    if chrome:
        head.append("chromium --app")
    else:
        rows = [row[:-1] for row in rows]
    lines = ["# Station shell benchmarks", "",
             f"{time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} cores, load average "
             f"{os.getloadavg()[0]:.2f} at the end; {args.runs} runs per program, interleaved in a "
             "rotating order; medians of the runs. Times from the spawn; memory 2 s after the load.", "",
             "| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    lines += start_steps_table(summary)

    lines += ["", "## Details", ""]
    for name, x in summary.items():
        text = f"- {name}: {x['runs']} good runs"
        if x.get("page_request") is not None:
            text += (f"; page requested {fmt(x['page_request'], 3)} s after the spawn, load event at "
                     f"the server {fmt(x['start'], 3)} s")
        if x.get("load_finished"):
            text += f"; its own load-changed FINISHED line {fmt(x['load_finished'], 3)} s"
        if x.get("outside"):
            text += f"; plus {x['outside']:.0f} MB in the speech service it started (outside its tree)"
        lines.append(text)
    for x in splash:
        lines.append(f"- splash run: first splash-coloured pixel {fmt(x['splash'], 3)} s, network "
                     f"process {fmt(x['network_process'], 3)} s, web process {fmt(x['web_process'], 3)} s, "
                     f"page request {fmt(x['page_request'], 3)} s, screen centre at 150 ms "
                     f"#{x['centre_at_150ms']} ({x['screenshot']})")
    lines += ["", "Memory by process, run of median memory (MB; kinds split the same total):", ""]
    for name in summary:
        runs = sorted([r for r in results if r["program"] == name and "parts" in r],
                      key=lambda r: r["memory"])
        if runs:
            parts = runs[len(runs) // 2]["parts"]
            procs = sorted(((k, v) for k, v in parts.items() if ":" not in k), key=lambda kv: -kv[1])
            anon = sorted(((k[5:], v) for k, v in parts.items() if k.startswith("anon:")),
                          key=lambda kv: -kv[1])
            kinds = [(k[5:], v) for k, v in parts.items() if k.startswith("kind:")]
            lines.append(f"- {name}: " + ", ".join(f"{k} {v:.0f}" for k, v in procs) + "; "
                         + ", ".join(f"{k} {v:.0f}" for k, v in kinds) + "; anonymous by process: "
                         + ", ".join(f"{k} {v:.0f}" for k, v in anon))
    lines += ["", "Every run:", "", "```"]
    for r in results:
        shown = {k: (round(v, 3) if isinstance(v, float) else v) for k, v in r.items()
                 if not k.startswith("parts") and k not in ("drain", "steps")}
        if "drain" in r:
            shown["drain_none_ms"] = [round(v) for v in r["drain"]["none"]]
            shown["drain_full_ms"] = [round(v) for v in r["drain"]["full"]]
            shown["post_ms"] = [round(v) for v in r["drain"]["post"]]
        for key in ("child_totals", "child_extra", "child_extra_anon", "echo_blocks"):
            if key in r:
                shown[key] = [round(v, 1) for v in r[key]]
        lines.append(json.dumps(shown, ensure_ascii=False))
    lines += ["```", ""]
    if notes:
        lines += ["Notes:", ""] + [f"- {n}" for n in notes] + [""]
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(REPO / "build"), help="the build folder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--port", type=int, default=DEFAULT_PORT,
                        help="server port; 0 picks a free one (the shell copies get settings for it)")
    parser.add_argument("--children", type=int, default=3)
    parser.add_argument("--messages", type=int, default=20000, help="messages of each drain timing")
    parser.add_argument("--reps", type=int, default=5, help="repetitions of each drain timing")
    parser.add_argument("--echoes", type=int, default=500,
                        help=f"round trips per block of the echo measure ({ECHO_BLOCKS} blocks)")
    parser.add_argument("--splash-runs", type=int, default=3)
    parser.add_argument("--programs", default="floor,shell,shell-echo,chromium")
    parser.add_argument("--alt", action="append", default=[], metavar="SECTION.KEY=VALUE",
                        help="also run a copy of the shell with this setting changed (repeatable: "
                             "one copy with every change), e.g. --alt sys.compositing=on")
    parser.add_argument("--other", action="append", default=[], metavar="NAME=BUILD",
                        help="also run the shell of another build folder (the landed one, say) "
                             "in a column named NAME")
    parser.add_argument("--env", action="append", default=[], metavar="LABEL:NAME=VALUE[,NAME=VALUE]",
                        help="a column with the shell started with these environment variables")
    parser.add_argument("--no-scroll", action="store_true", help="leave out the scroll measure")
    parser.add_argument("--fresh-copies", action="store_true",
                        help="a fresh copy of the shell for every start (default: one copy per "
                             "column, started again and again as on a desk)")
    parser.add_argument("--no-sandbox-column", action="store_true",
                        help="leave out the shell without WebKit's sandbox")
    parser.add_argument("--out", help="results file (markdown); default BUILD/bench/results.md")
    args = parser.parse_args(argv)

    build = Path(args.build).resolve()
    out = Path(args.out) if args.out else build / "bench" / "results.md"
    floor_binary = build / "bench" / "minimal_webkit"
    echo_binary = build / "bench" / "shell_echo"
    shell_dir = build / "station-shell"
    wanted = args.programs.split(",")
    notes = []
    needed = {"floor": [floor_binary], "shell": [shell_dir / "station-shell"],
              "shell-echo": [echo_binary, shell_dir / "station-shell"]}
    for name in wanted:
        for path in needed.get(name, []):
            if not path.exists():
                log(f"{path} is missing: build the targets minimal_webkit, shell_echo and "
                    "station-shell first (bench/run.sh does)")
                return 1
    if args.port and port_in_use(args.port):
        log(f"port {args.port} is in use (the demo or another run?); stop it, or pass --port 0")
        return 1
    if "chromium" in wanted and not CHROMIUM:
        wanted.remove("chromium")
        notes.append("chromium is not installed: its column is left out (apt-get install chromium)")

    changes = []
    for text in args.alt:
        found = re.fullmatch(r"(\w+)\.(\w+)=(.*)", text)
        if not found:
            log(f"--alt {text}: give SECTION.KEY=VALUE")
            return 1
        changes.append(found.groups())
    env_columns = []
    for text in args.env:
        label, _, assignments = text.partition(":")
        pairs = [item.partition("=") for item in assignments.split(",") if item]
        if not label or not pairs or any(not name or not eq for name, eq, _ in pairs):
            log(f"--env {text}: give LABEL:NAME=VALUE[,NAME=VALUE]")
            return 1
        env_columns.append((label, {name: value for name, _, value in pairs}))
    others = []
    for text in args.other:
        label, _, folder = text.partition("=")
        program_dir = Path(folder).resolve() / "station-shell"
        if not label or not (program_dir / "station-shell").exists():
            log(f"--other {text}: give NAME=BUILD, a build folder with station-shell/ in it")
            return 1
        others.append((label, program_dir))

    work = Path(tempfile.mkdtemp(prefix="station-bench-"))
    display = VirtualDisplay().start()
    server = BenchServer(args.port)
    if server.port != DEFAULT_PORT:
        notes.append(f"server on port {server.port}: the shell copies' settings were pointed at it "
                     "(bul=4, the whole address protected)")
    desk = not args.fresh_copies
    makers = {
        "floor": lambda: Floor(display, server, work, floor_binary),
        "shell": lambda: Shell(display, server, work, shell_dir, desk),
        "shell-echo": lambda: ShellEcho(display, server, work, shell_dir, echo_binary, desk),
        "chromium": lambda: Chromium(display, server, work),
    }
    programs = [makers[name]() for name in wanted]
    if changes:
        programs.insert(programs.index(next(p for p in programs if p.name == "shell")) + 1
                        if any(p.name == "shell" for p in programs) else len(programs),
                        ShellWithSettings(display, server, work, shell_dir, changes, desk=desk))
    for label, program_dir in others:
        programs.insert(len([p for p in programs if p.name in ("floor", "shell")]) or len(programs),
                        ShellWithSettings(display, server, work, program_dir, [], label, desk))
    for label, env in env_columns:
        programs.append(ShellWithSettings(display, server, work, shell_dir, [], label, desk, env))
    if "shell" in wanted and not args.no_sandbox_column:
        # WebKit's sandbox's own cost: the same shell with WebKit's switch to leave it off.
        programs.insert(programs.index(next(p for p in programs if p.name == "shell")) + 1,
                        ShellWithSettings(display, server, work, shell_dir, [], "no sandbox", desk,
                                          {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}))
    log(f"display {display.name}, server {server.address}, work folder {work}")
    results, splash = [], []
    try:
        # One start of each first: disk and font caches warm for all alike.
        for program in programs:
            log(f"warm-up: {program.name}")
            measure(program, "warmup", 0, 0, 0, 0)
        for run in range(args.runs):
            order = programs[run % len(programs):] + programs[:run % len(programs)]
            for program in order:
                result = measure(program, run, args.children, args.messages, args.reps, args.echoes)
                log(f"run {run} {program.name}: " + ", ".join(
                    f"{k}={v:.3f}" if isinstance(v, float) else f"{k}={v}"
                    for k, v in result.items()
                    if k in ("start", "memory", "anon", "messages_per_s", "echo_per_s", "error")))
                results.append(result)
                if program.memory and not args.no_scroll:
                    result = measure_scroll(program, run)
                    log(f"run {run} {program.name} scroll: " + ", ".join(
                        f"{k}={v:.3f}" if isinstance(v, float) else f"{k}={v}"
                        for k, v in result.items() if k.startswith("scroll_") or k == "error"))
                    results.append(result)
        shell = next((p for p in programs if p.name == "shell"), None)
        for run in range(args.splash_runs if shell else 0):
            try:
                splash.append(splash_probe(shell, run, work))
                log(f"splash {run}: {splash[-1]}")
            except Exception as error:
                notes.append(f"splash probe {run} failed: {error}")
    finally:
        server.stop()
        display.stop()

    for r in results:
        if "error" in r:
            notes.append(f"run {r['run']} of {r['program']} failed: {r['error']}")
    summary = summarise(results, programs)
    notes += start_notes(summary)
    text = report_text(summary, splash, results, args, notes)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text, encoding="utf-8")
    out.with_suffix(".json").write_text(json.dumps({"summary": summary, "splash": splash,
                                                    "runs": results}, indent=1), encoding="utf-8")
    print(text)
    log(f"results in {out}; screenshots and program output in {work}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
