"""A shift at a desk: the shell and the floor side by side on the same page for
an hour (a compressed day), watching the anonymous memory of each program's
processes.

The page (pages/shift.html) asks the server for the latest 200 fee records every
100 ms and redraws its table, ticks a clock, and moves between two views every
20 s (a page load each time). Each program runs on a virtual display of its own
against a server of its own, so their polls are counted apart.

Every `--every` seconds the anonymous memory (Pss_Anon of smaps_rollup) of each
process of both trees is read: the program's own process, its web processes, and
the rest (network process and helpers). The page loads keep memory moving in a
cycle of a few minutes; a leak shows in the lows of that cycle. After the
warm-up (`--warmup` minutes) the run is cut into windows of `--cycle` seconds,
the lowest sample of each window is a low, and the report gives the slope fitted
through the lows per 10,000 polls, for each part of each tree, and whether the
shell's tree was ever above the floor's. A benchmark, not a test: it sets no
limits and prints the goals beside the figures.

    python3 bench/shift.py --build build [--minutes 60] [--out FILE]
"""

import argparse
import json
import sys
import tempfile
import threading
import time
import urllib.parse
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import bench  # noqa: E402  (bench/bench.py: display, server, programs, memory)
import soak  # noqa: E402  (the least-squares slope)

GOALS = {"lows_kb_per_10k_polls": 1024.0}
RECORDS = 200
PAGE = HERE / "pages" / "shift.html"
SHIFT_PATHS = ("/tolls/", "/tolls/shift.html")

KINDS = ["小型轿车", "小型普通客车", "重型货车", "中型货车", "轻型货车",
         "大型普通客车"]
ITEMS = [("安检", 150), ("环检", 130), ("安检+环检", 280), ("安检+环检+综检", 560),
         ("综检", 230)]
PAYMENTS = ["现金", "微信", "支付宝", "银行卡"]
LETTERS = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789"


def fee_record(n):
    """Record number n of the day, the same every time it is asked for."""
    item = ITEMS[n * 7 % len(ITEMS)]
    plate = "苏" + "ABCDEFGHJKLMN"[n % 13] + "·" + "".join(
        LETTERS[(n * 31 + k * 17) % len(LETTERS)] for k in range(5))
    seconds = 8 * 3600 + n * 7
    clock = f"{seconds // 3600 % 24:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"
    return {"no": f"20260316-{n:05d}", "time": clock,
            "plate": plate, "kind": KINDS[n % len(KINDS)], "items": item[0],
            "pay": PAYMENTS[n * 3 % len(PAYMENTS)], "amount": item[1], "refunded": n % 40 == 0}


class ShiftHandler(bench.BenchHandler):
    """The shift page at the application's address and at shift.html, and
    GET <app>/api/fees: the latest 200 records, one newer on every poll."""

    def _handle(self, method):
        path = urllib.parse.urlsplit(self.path).path
        if method == "GET" and path in SHIFT_PATHS:
            self.server.bench.loaded()
            self._send_fresh(PAGE.read_bytes(), "text/html; charset=utf-8")
            return
        super()._handle(method)

    def handle_api(self, name, method, url, body):
        if name != "fees":
            return super().handle_api(name, method, url, body)
        newest = self.server.bench.polled()
        records = [fee_record(n) for n in range(newest - RECORDS + 1, newest + 1)]
        self._send_fresh(json.dumps(records, ensure_ascii=False).encode("utf-8"),
                         "application/json; charset=utf-8")
        return True


class ShiftServer(bench.BenchServer):
    def __init__(self, port=0):
        super().__init__(port, handler=ShiftHandler)
        self._count_lock = threading.Lock()
        self.polls = 0
        self.loads = 0

    def polled(self):
        with self._count_lock:
            self.polls += 1
            return self.polls + RECORDS

    def loaded(self):
        with self._count_lock:
            self.loads += 1


def tree_kb(root):
    """Anonymous kB of a program's processes: its own, its web processes, the rest."""
    parts = {"own": 0, "web": 0, "other": 0, "web_processes": 0}
    for pid, comm in bench.members(root).items():
        kb = bench.rollup_kb(pid).get("Pss_Anon", 0)
        if pid == root:
            parts["own"] += kb
        elif comm == bench.WEB_PROCESS:
            parts["web"] += kb
            parts["web_processes"] += 1
        else:
            parts["other"] += kb
    parts["total"] = parts["own"] + parts["web"] + parts["other"]
    return parts


PARTS = ("own", "web", "other", "total")


def lows(samples, name, warmup_s, cycle_s):
    """The lowest sample of each `cycle_s` window after the warm-up, per part:
    [(polls, kB)], the polls being the program's own at that sample."""
    found = {part: [] for part in PARTS}
    # A sample between a web process's end and its successor's start is no low.
    late = [s for s in samples if s["t"] >= warmup_s and s[name]["web_processes"] > 0]
    if not late:
        return found
    first = late[0]["t"]
    windows = {}
    for s in late:
        windows.setdefault(int((s["t"] - first) // cycle_s), []).append(s)
    for key in sorted(windows):
        group = windows[key]
        if len(windows) > 1 and key == max(windows) and group[-1]["t"] - group[0]["t"] < cycle_s / 2:
            continue  # a stub of a window at the end has not been through a cycle
        for part in PARTS:
            low = min(group, key=lambda s: s[name][part])
            found[part].append({"x": low[name]["polls"], "y": low[name][part]})
    return found


def slope_per_10k(points):
    return soak.growth(points, "y", 10000)


def at_minute(samples, minute):
    """The sample nearest `minute` minutes into the run."""
    return min(samples, key=lambda s: abs(s["t"] - minute * 60)) if samples else None


def report(samples, args, names):
    mb = lambda kb: f"{kb / 1024:.1f}"  # noqa: E731
    lines = ["# Shift", ""]
    end = samples[-1]
    lines.append(f"{args.minutes} min planned, {end['t'] / 60:.1f} min run; a sample every "
                 f"{args.every} s; page polls every 100 ms for {RECORDS} fee records, "
                 "moves every 20 s.")
    for name in names:
        lines.append(f"- {name}: {end[name]['polls']} polls, {end[name]['loads']} page loads")
    lines.append("")
    lines.append("Anonymous memory, MB (own process / web processes / rest = tree):")
    lines.append("")
    lines.append("| at | " + " | ".join(names) + " |")
    lines.append("|---|" + "---|" * len(names))
    marks = [("start", 0)] + [(f"{m} min", m) for m in range(10, int(end["t"] // 60) + 1, 10)]
    for label, minute in marks + [("end", end["t"] / 60)]:
        s = at_minute(samples, minute)
        cells = [f"{mb(s[n]['own'])} / {mb(s[n]['web'])} / {mb(s[n]['other'])} = "
                 f"{mb(s[n]['total'])}" for n in names]
        lines.append(f"| {label} ({s['t'] / 60:.1f}) | " + " | ".join(cells) + " |")
    lines.append("")
    fmt = lambda v: "n/a" if v is None else f"{v / 1024:+.2f}"  # noqa: E731
    lines.append(f"Lows of each {args.cycle} s window after the first {args.warmup} min, "
                 "slope fitted through them, MB per 10,000 polls "
                 f"(goal at most {GOALS['lows_kb_per_10k_polls'] / 1024:.0f} MB):")
    lines.append("")
    lines.append("| part | " + " | ".join(names) + " |")
    lines.append("|---|" + "---|" * len(names))
    found = {n: lows(samples, n, args.warmup * 60, args.cycle) for n in names}
    for part in PARTS:
        lines.append(f"| {part} | " + " | ".join(fmt(slope_per_10k(found[n][part])) for n in names) + " |")
    for n in names:
        web = found[n]["web"]
        if web:
            lines.append(f"- {n}: web lows {mb(web[0]['y'])} .. {mb(web[-1]['y'])} MB over {len(web)} windows")
    for n in names:
        gaps = [s["t"] for s in samples if s[n]["web_processes"] == 0]
        if gaps:
            lines.append(f"- {n}: no web process in {len(gaps)} samples, first at {gaps[0] / 60:.1f} min "
                         "(ended and started again; see its output)")
    if len(names) == 2:
        a, b = names
        above = [s for s in samples if s[a]["total"] > s[b]["total"]]
        worst = max(samples, key=lambda s: s[a]["total"] - s[b]["total"])
        lines.append(f"- {a} tree above {b} tree in {len(above)} of {len(samples)} samples; "
                     f"largest difference {a} - {b}: {(worst[a]['total'] - worst[b]['total']) / 1024:+.1f} MB "
                     f"at {worst['t'] / 60:.1f} min (goal: never above)")
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(bench.REPO / "build"))
    parser.add_argument("--minutes", type=float, default=60.0)
    parser.add_argument("--warmup", type=float, default=10.0, help="minutes left out of the fit")
    parser.add_argument("--cycle", type=float, default=240.0, help="seconds per window of a low")
    parser.add_argument("--every", type=float, default=10.0, help="seconds between samples")
    parser.add_argument("--out", help="results file (markdown); default BUILD/bench/shift.md")
    parser.add_argument("--from-samples", metavar="JSONL",
                        help="no run: the report of an earlier run's samples (its shift.jsonl)")
    args = parser.parse_args(argv)

    if args.from_samples:
        samples = [json.loads(line) for line in Path(args.from_samples).read_text().splitlines()]
        print(report(samples, args, [n for n in ("shell", "floor") if n in samples[0]]), end="")
        return 0

    build = Path(args.build).resolve()
    shell_dir, floor_bin = build / "station-shell", build / "bench" / "minimal_webkit"
    for needed in (shell_dir / "station-shell", floor_bin):
        if not needed.exists():
            bench.log(f"{needed} is not built: build station-shell and minimal_webkit first")
            return 1
    out = Path(args.out) if args.out else build / "bench" / "shift.md"
    out.parent.mkdir(parents=True, exist_ok=True)
    raw = out.with_suffix(".jsonl")

    work = Path(tempfile.mkdtemp(prefix="station-shift-"))
    running = []  # (name, program, proc, server, display)
    samples = []
    try:
        for name in ("shell", "floor"):
            display, server = bench.VirtualDisplay().start(), ShiftServer()
            program = (bench.Shell(display, server, work, shell_dir) if name == "shell"
                       else bench.Floor(display, server, work, floor_bin))
            running.append((name, program, program.start("shift"), server, display))
        deadline = time.monotonic() + 60
        while any(r[3].polls == 0 for r in running):
            if time.monotonic() > deadline:
                raise RuntimeError("a program's page did not poll within 60 s")
            time.sleep(0.5)
        time.sleep(bench.SETTLE_SECONDS)
        started = time.monotonic()
        next_log = 0.0
        with raw.open("w", encoding="utf-8") as keep:
            while True:
                t = time.monotonic() - started
                row = {"t": round(t, 1)}
                for name, _, proc, server, _ in running:
                    if proc.poll() is not None:
                        raise RuntimeError(f"{name} ended with {proc.returncode} at {t / 60:.1f} min")
                    row[name] = dict(tree_kb(proc.pid), polls=server.polls, loads=server.loads)
                samples.append(row)
                keep.write(json.dumps(row) + "\n")
                keep.flush()
                if t >= next_log:
                    bench.log(f"{t / 60:5.1f} min: " + "; ".join(
                        f"{n} {row[n]['total'] / 1024:.1f} MB (web {row[n]['web'] / 1024:.1f}), "
                        f"{row[n]['polls']} polls" for n, *_ in running))
                    next_log += 60
                if t >= args.minutes * 60:
                    break
                time.sleep(max(0.0, args.every - (time.monotonic() - started - t)))
    finally:
        for _, program, proc, server, display in running:
            program.stop(proc)
            server.stop()
            display.stop()
        if samples:
            text = report(samples, args, [r[0] for r in running])
            out.write_text(text, encoding="utf-8")
            print(text, flush=True)
            bench.log(f"results in {out} (samples in {raw}); the programs' output in {work}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
