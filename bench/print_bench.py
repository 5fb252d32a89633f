"""Printing benchmark: the station shell against the floor (bench/floor/minimal_webkit.cpp
doing a plain WebKit print operation to the default printer) and `chromium --kiosk-printing`
with window.print(), on the same pages and the same print queue.

For each program and page, the program is started once and prints the page `--prints`
times, one after the other. Measured per print:
  printed   ms from the page posting "Print" until the host calls printed(...)
            (shell and floor; chromium has no such answer)
  arrival   seconds from the page's "printing" report until the job's document has
            fully arrived in CUPS (the last write of its spool file), for all three
  stall     the longest gap between two animation frames of the page from the post
            until 300 ms after printed(...), or until 2 s after window.print() returned

The queue is a cups-pdf queue of the benchmark's own (StationBench, A4), made the
default of the three programs alone (LPDEST and PRINTER in their environment); it is
removed at the end. Pages: the demo's main page, a receipt in Chinese (pages/receipt.html)
and a report of 1500 rows, some 30 pages of A4 (pages/report.html).

    python3 bench/print_bench.py --build build [--prints 5] [--programs shell,floor,chromium]

With --changing N (at most 10), instead: the shell prints N receipts in a row from
the main page, which shows receipt i (in a colour of its own) before print i and the
next vehicle (in another colour) at once after asking, each print waiting for the
answer to the one before. Measured: the median and worst time to printed(...), and
whether each receipt (the PDF cups-pdf wrote, drawn with pdftoppm) shows the colour
the page showed when it asked, and no other.

    python3 bench/print_bench.py --build build --changing 10
"""

import argparse
import json
import os
import pwd
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import bench  # noqa: E402  (bench/bench.py: display, server, programs)

QUEUE = "StationBench"
SPOOL = Path("/var/spool/cups")
PPD = Path("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")
PAGES = {"main": "", "receipt": "/bench/receipt.html", "report": "/bench/report.html"}
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--kiosk-printing"]
GOAL_PRINTED_S = 1.5
GOAL_RECEIPT_S = 1.0  # the receipt's median to printed("ok")
GOAL_REPORT_S = 3.0   # a 30-page report's median to printed("ok")
GOAL_STALL_MS = 100
GOAL_CHANGING_MEDIAN_S = 1.0
# cups-pdf writes each job to ~/PDF of the user who printed.
PDF_OUTPUT = Path(pwd.getpwuid(os.getuid()).pw_dir) / "PDF"


def log(text):
    print(f"print-bench: {text}", flush=True)


# -- the queue and its spool -----------------------------------------------------------

def sudo():
    return [] if os.geteuid() == 0 else ["sudo"]


def add_queue():
    subprocess.run(sudo() + ["lpadmin", "-p", QUEUE, "-E", "-v", "cups-pdf:/", "-P", str(PPD)],
                   check=True, stderr=subprocess.DEVNULL)
    subprocess.run(sudo() + ["cupsenable", QUEUE], check=True)
    subprocess.run(sudo() + ["cupsaccept", QUEUE], check=True)


def remove_queue():
    subprocess.run(sudo() + ["cancel", "-a", QUEUE], check=False, stderr=subprocess.DEVNULL)
    subprocess.run(sudo() + ["lpadmin", "-x", QUEUE], check=False)


class SpoolWatch:
    """Watches the scheduler's spool folder: for each job of QUEUE, the last time its
    document file was written (CLOCK_MONOTONIC seconds), which is when the whole
    document had arrived. cupsd removes the file once the job is done, so it is
    looked at every few milliseconds."""

    def __init__(self):
        self.arrivals = {}  # job id -> monotonic seconds of the document's last write
        self._ours = {}     # job id -> whether the job is on QUEUE
        self._stop = threading.Event()
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def stop(self):
        self._stop.set()
        self._thread.join()

    def _is_ours(self, job):
        if job not in self._ours:
            try:
                control = (SPOOL / f"c{job:05d}").read_bytes()
            except OSError:
                return False  # not written yet: asked again next time
            self._ours[job] = f"/printers/{QUEUE}".encode() in control
        return self._ours[job]

    def _run(self):
        while not self._stop.is_set():
            offset = time.time() - time.monotonic()
            try:
                names = os.listdir(SPOOL)
            except OSError:
                names = []
            for name in names:
                match = re.fullmatch(r"d(\d+)-001", name)
                if not match:
                    continue
                job = int(match.group(1))
                try:
                    written = os.stat(SPOOL / name).st_mtime_ns / 1e9 - offset
                except OSError:
                    continue
                if self._is_ours(job):
                    with self._lock:
                        self.arrivals[job] = max(self.arrivals.get(job, 0), written)
            self._stop.wait(0.005)

    def jobs(self):
        with self._lock:
            return dict(self.arrivals)


# -- programs -----------------------------------------------------------------------------

class Printing:
    """A program of bench.py, set up to print to QUEUE, on one page."""

    def __init__(self, program, path, how):
        self.program, self.path, self.how = program, path, how
        program.extra_env.update(LPDEST=QUEUE, PRINTER=QUEUE)

    def start(self, run_id):
        return self.program.start(run_id)


class ShellOn(bench.Shell):
    """The shell on a page other than its home page: the copy's settings point there."""

    def __init__(self, display, server, work, program_dir, path):
        super().__init__(display, server, work, program_dir)
        self.path = path

    def command(self, folder):
        argv, cwd = super().command(folder)
        if self.path:
            self._point_at(cwd, self.server.address + self.path)
        return argv, cwd


class FloorOn(bench.Floor):
    def __init__(self, display, server, work, binary, path):
        super().__init__(display, server, work, binary)
        self.path = path

    def command(self, folder):
        return [str(self.binary), self.server.address + self.path, "max"], folder


class ChromiumOn(bench.Chromium):
    def __init__(self, display, server, work, path):
        super().__init__(display, server, work)
        self.path = path

    def command(self, folder):
        return [bench.CHROMIUM, f"--app={self.server.address + self.path}",
                f"--user-data-dir={folder / 'profile'}", "--password-store=basic",
                "--start-maximized"] + CHROMIUM_FLAGS, folder


# -- one program on one page ----------------------------------------------------------

def measure(printing, page, run_id, prints, watch, spool):
    server = printing.program.server
    server.reset()
    proc = printing.start(run_id)
    results = []
    try:
        loaded = server.wait_report(90, event="loaded", win="main")
        if loaded is None:
            raise RuntimeError("the page did not load within 90 s")
        time.sleep(3)  # past WebKit's busy spell after the first paint
        for n in range(prints):
            known = set(spool.jobs())
            count = len([r for r in server.reports if r.get("event") == "printing"])
            value = server.run_command(loaded["page"], watch + 60, op="print", pl=0, how=printing.how,
                                       watch=int(watch * 1000))
            sent = [r for r in server.reports if r.get("event") == "printing"][count]["arrival"]
            # The job's document: the first new job of the queue, once written.
            deadline = time.monotonic() + 60
            arrival = None
            while time.monotonic() < deadline:
                new = {j: t for j, t in spool.jobs().items() if j not in known}
                if new:
                    job = min(new)
                    time.sleep(0.5)  # the upload may still be going on
                    arrival = spool.jobs()[job] - sent
                    break
                time.sleep(0.05)
            printed = value.get("printedMs")
            results.append({
                "program": printing.program.name, "page": page, "print": n,
                "printed_s": printed / 1000 if printed is not None else None,
                "answer": value.get("answer"),
                "arrival_s": arrival,
                "stall_ms": value.get("longestGapMs"),
            })
            log(f"{printing.program.name} {page} #{n + 1}: printed "
                f"{bench.fmt(results[-1]['printed_s'])} s ({value.get('answer')}), arrival "
                f"{bench.fmt(arrival)} s, longest frame gap {bench.fmt(value.get('longestGapMs'), 0)} ms")
            time.sleep(1)
    except Exception as error:  # noqa: BLE001  (a failed run is reported, the others go on)
        log(f"{printing.program.name} {page}: {error}")
        results.append({"program": printing.program.name, "page": page, "error": str(error)})
    finally:
        printing.program.stop(proc)
    return results


def summary_table(results, programs):
    lines = ["| page | program | printed(...) median | arrival in CUPS median | longest frame gap (max of medians) | prints |",
             "|---|---|---|---|---|---|"]
    rows = {}
    for page in PAGES:
        for name in programs:
            mine = [r for r in results if r.get("page") == page and r.get("program") == name
                    and "error" not in r]
            if not mine:
                continue
            printed = bench.median([r["printed_s"] for r in mine])
            arrival = bench.median([r["arrival_s"] for r in mine])
            stall = bench.median([r["stall_ms"] for r in mine])
            worst = max((r["stall_ms"] or 0) for r in mine)
            rows[(page, name)] = {"printed": printed, "arrival": arrival, "stall": stall, "worst": worst}
            lines.append(f"| {page} | {name} | {bench.fmt(printed, 2, ' s')} | "
                         f"{bench.fmt(arrival, 2, ' s')} | {bench.fmt(stall, 0, ' ms')} "
                         f"(worst {bench.fmt(worst, 0, ' ms')}) | {len(mine)} |")
    lines.append("")
    shell_main = rows.get(("main", "shell"))
    if shell_main:
        lines.append(f"- shell, main page: printed(\"ok\") median {bench.fmt(shell_main['printed'], 2, ' s')} "
                     f"(goal <= {GOAL_PRINTED_S} s): {bench.verdict(shell_main['printed'] is not None and shell_main['printed'] <= GOAL_PRINTED_S)}")
        lines.append(f"- shell, main page: longest frame gap {bench.fmt(shell_main['worst'], 0, ' ms')} "
                     f"(goal < {GOAL_STALL_MS} ms): {bench.verdict(shell_main['worst'] < GOAL_STALL_MS)}")
    for page, goal in (("receipt", GOAL_RECEIPT_S), ("report", GOAL_REPORT_S)):
        shell = rows.get((page, "shell"))
        if shell:
            lines.append(f"- shell, {page}: printed(\"ok\") median {bench.fmt(shell['printed'], 2, ' s')} "
                         f"(goal <= {goal} s): {bench.verdict(shell['printed'] is not None and shell['printed'] <= goal)}; "
                         f"longest frame gap {bench.fmt(shell['worst'], 0, ' ms')} (goal < {GOAL_STALL_MS} ms): "
                         f"{bench.verdict(shell['worst'] < GOAL_STALL_MS)}")
    for page in PAGES:
        shell = rows.get((page, "shell"))
        for other in ("floor", "chromium"):
            theirs = rows.get((page, other))
            if shell and theirs and shell["arrival"] is not None and theirs["arrival"] is not None:
                lines.append(f"- {page}: shell to CUPS {bench.fmt(shell['arrival'], 2, ' s')} vs {other} "
                             f"{bench.fmt(theirs['arrival'], 2, ' s')}: "
                             f"{bench.verdict(shell['arrival'] < theirs['arrival'])}")
    return "\n".join(lines) + "\n"


def receipts():
    return set(PDF_OUTPUT.glob("*.pdf")) if PDF_OUTPUT.is_dir() else set()


# A colour per receipt, and one for what the page shows after asking. cups-pdf turns
# text into outlines, so a receipt is told by the colour it shows.
RECEIPT_COLORS = [(200, 0, 0), (0, 0, 200), (0, 150, 0), (230, 140, 0), (120, 0, 160),
                  (0, 160, 160), (140, 80, 20), (200, 200, 0), (0, 80, 40), (100, 0, 50)]
CHANGED_COLOR = (255, 0, 255)


def colors_shown(pdf, colors):
    """Which colours a patch of the PDF's first page shows."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["pdftoppm", "-r", "20", "-f", "1", "-l", "1", "-singlefile", str(pdf),
                        f"{folder}/page"], check=True, timeout=60)
        blob = Path(f"{folder}/page.ppm").read_bytes()
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", blob)
    data = blob[header.end():]
    counts = {}
    for i in range(0, len(data) - 2, 3):
        pixel = data[i:i + 3]
        counts[pixel] = counts.get(pixel, 0) + 1
    near = lambda p, c: all(abs(a - b) <= 40 for a, b in zip(p, c))
    return [c for c in colors if sum(n for p, n in counts.items() if near(p, c)) >= 20]


def measure_changing(printing, count, watch):
    """count prints in a row from a page that changes after each: the time to each
    printed(...), and what each receipt shows."""
    colors = RECEIPT_COLORS[:count]
    server = printing.program.server
    server.reset()
    before = receipts()
    proc = printing.start("changing")
    try:
        loaded = server.wait_report(90, event="loaded", win="main")
        if loaded is None:
            raise RuntimeError("the page did not load within 90 s")
        time.sleep(3)  # past WebKit's busy spell after the first paint
        css = lambda c: "#" + bytes(c).hex()
        value = server.run_command(loaded["page"], count * watch / 1000 + 60, op="printChanging",
                                   colors=[css(c) for c in colors], changed=css(CHANGED_COLOR),
                                   watch=int(watch))
        deadline = time.monotonic() + 120
        while len(receipts() - before) < count and time.monotonic() < deadline:
            time.sleep(0.5)
        time.sleep(1)  # the last one may still be being written
    finally:
        printing.program.stop(proc)
    made = sorted(receipts() - before, key=lambda p: p.stat().st_mtime)
    shown = []
    for pdf in made:
        found = colors_shown(pdf, colors + [CHANGED_COLOR])
        shown.append({"file": pdf.name, "shows": [colors.index(c) if c in colors else "changed"
                                                  for c in found]})
    right = sum(1 for i, r in enumerate(shown) if r["shows"] == [i])
    times = [t / 1000 if t is not None else None for t in value["printedMs"]]
    return {"printed_s": times, "answers": value["answers"], "receipts": shown, "right": right,
            "count": count}


def changing_table(result):
    answered = [t for t in result["printed_s"] if t is not None]
    median = statistics.median(answered) if answered else None
    worst = max(answered) if len(answered) == result["count"] else None
    lines = [f"# Printing: {result['count']} prints in a row from a page that changes after each", "",
             "| printed(...) median | worst | answers \"ok\" | receipts showing what the page showed |",
             "|---|---|---|---|",
             f"| {bench.fmt(median, 2, ' s')} | {bench.fmt(worst, 2, ' s')} | "
             f"{sum(1 for a in result['answers'] if a == 'ok')}/{result['count']} | "
             f"{result['right']}/{result['count']} |", "",
             f"- median to printed(...) {bench.fmt(median, 2, ' s')} (goal <= {GOAL_CHANGING_MEDIAN_S} s): "
             f"{bench.verdict(median is not None and median <= GOAL_CHANGING_MEDIAN_S)}",
             f"- every receipt what the page showed when it asked: "
             f"{bench.verdict(result['right'] == result['count'])}"]
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(bench.REPO / "build"))
    parser.add_argument("--prints", type=int, default=5)
    parser.add_argument("--watch", type=float, default=120.0,
                        help="seconds a print waits at most for printed(...)")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--programs", default="shell,floor,chromium")
    parser.add_argument("--pages", default=",".join(PAGES))
    parser.add_argument("--out", default=None)
    parser.add_argument("--changing", type=int, default=0,
                        help="the shell alone: this many prints from a page that changes after each")
    args = parser.parse_args(argv)

    build = Path(args.build).resolve()
    wanted = args.programs.split(",")
    if "chromium" in wanted and not bench.CHROMIUM:
        log("chromium is not installed (bench/run.sh --print installs it); left out")
        wanted.remove("chromium")
    if not PPD.exists():
        raise SystemExit("print-bench: no cups-pdf driver; run scripts/setup.sh and scripts/printer.sh")

    out = Path(args.out) if args.out else build / "bench" / (
        "print-changing-results.md" if args.changing else "print-results.md")
    out.parent.mkdir(parents=True, exist_ok=True)
    if args.changing:
        display = bench.VirtualDisplay().start()
        server = bench.BenchServer(args.port)
        work = Path(tempfile.mkdtemp(prefix="print-bench-"))
        add_queue()
        try:
            printing = Printing(ShellOn(display, server, work, build / "station-shell", ""), "",
                                "message")
            result = measure_changing(printing, args.changing, args.watch * 1000)
        finally:
            remove_queue()
            server.stop()
            display.stop()
            shutil.rmtree(work, ignore_errors=True)
        text = changing_table(result)
        out.write_text(text)
        out.with_suffix(".json").write_text(json.dumps(result, indent=1))
        print(text)
        log(f"results in {out}")
        return
    display = bench.VirtualDisplay().start()
    server = bench.BenchServer(args.port)
    work = Path(tempfile.mkdtemp(prefix="print-bench-"))
    add_queue()
    spool = SpoolWatch()
    results = []
    try:
        for page in args.pages.split(","):
            path = PAGES[page]
            makers = {
                "shell": lambda: Printing(ShellOn(display, server, work, build / "station-shell", path),
                                          path, "message"),
                "floor": lambda: Printing(FloorOn(display, server, work, build / "bench" / "minimal_webkit",
                                                  path), path, "message"),
                "chromium": lambda: Printing(ChromiumOn(display, server, work, path), path, "window.print"),
            }
            for name in wanted:
                results += measure(makers[name](), page, f"{page}", args.prints, args.watch, spool)
    finally:
        spool.stop()
        remove_queue()
        server.stop()
        display.stop()
        shutil.rmtree(work, ignore_errors=True)

    text = "# Printing\n\n" + summary_table(results, wanted)
    out.write_text(text)
    out.with_suffix(".json").write_text(json.dumps(results, indent=1))
    print(text)
    log(f"results in {out}")


if __name__ == "__main__":
    main()
