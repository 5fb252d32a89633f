"""Soak run of the station shell: a shift's worth of child windows and page
messages in one run of the real program, watching its memory.

  1. `--children` child windows (default 1,000), one after the other: the main
     page sends "url", the child's page closes itself with "close" and a ref,
     the next opens when the main page's ref() has the value;
  2. `--messages` page messages (default 1,000,000) that are no command:
     unknown names and malformed shapes;
  3. {do:"Max"}: how long until the page sees its window resize.

It reports the memory of the shell's own process and of its web processes
every `--every` child cycles (and every 10 % of the messages): anonymous memory,
which a leak grows (the file-backed part of PSS moves with whatever else maps
the same libraries), and PSS for scale; the growth per child cycle and per
1,000 messages after the first block (the warm-up), as the slope fitted through
the samples; and the web processes before and after. A benchmark, not a test: it sets no limits, it
prints the goals beside the figures.

    python3 bench/soak.py --build build [--children 1000] [--messages 1000000] [--out FILE]
"""

import argparse
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import bench  # noqa: E402  (bench/bench.py: display, server, programs, memory)

GOALS = {"child_kb": 10.0, "per_1000_messages_kb": 1.0, "max_ms": 1000.0}


class SoakHandler(bench.BenchHandler):
    """The benchmark server's pages with the page driver's soak commands."""

    RUNNER = "soak"


class SoakServer(bench.BenchServer):
    def __init__(self, port):
        super().__init__(port, handler=SoakHandler)


def web_processes(root):
    return sorted(pid for pid, comm in bench.members(root).items() if comm == bench.WEB_PROCESS)


SAMPLES = 5  # readings per sample, 0.2 s apart; their median is kept


def anon_kb(pid):
    """Anonymous memory in kB (the process's own heap and stacks): what a leak
    grows. The file-backed part of PSS moves with every other process that maps
    the same libraries, which on a shared machine swamps a few kB per cycle."""
    return bench.rollup_kb(pid).get("Pss_Anon", 0)


def cpu_ticks(pid):
    """User and system time of a process so far, in clock ticks (0 once it is gone)."""
    stat = bench.proc_stat(pid)
    if stat is None:
        return 0
    fields = stat[1]
    return int(fields[11]) + int(fields[12])


def wait_idle(pid, quiet=0.5, longest=15.0):
    """Waits until the process has used no CPU for `quiet` seconds (at most
    `longest`): the page's "done" comes as soon as it has posted its messages,
    while the shell may still be working through them, and the queue it still
    holds is no growth."""
    deadline = time.monotonic() + longest
    last = cpu_ticks(pid)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = cpu_ticks(pid)
        if now == last:
            return
        last = now


def sample(proc, label, at):
    """The shell's own process and its web processes (summed), in kB: the
    medians of a few readings of anonymous memory, and PSS for scale."""
    wait_idle(proc.pid)
    readings = []
    for _ in range(SAMPLES):
        webs = web_processes(proc.pid)
        readings.append((anon_kb(proc.pid), sum(anon_kb(p) for p in webs),
                         bench.pss_kb(proc.pid), sum(bench.pss_kb(p) for p in webs), len(webs)))
        time.sleep(0.2)
    shell_kb, web_kb, shell_pss, web_pss, count = (
        sorted(r[i] for r in readings)[len(readings) // 2] for i in range(5))
    row = {"at": label, "x": at, "shell_kb": shell_kb, "web_kb": web_kb, "shell_pss_kb": shell_pss,
           "web_pss_kb": web_pss, "web_processes": count}
    bench.log(f"{label}: shell {shell_kb / 1024:.1f} MB anonymous ({shell_pss / 1024:.1f} MB PSS), "
              f"web {web_kb / 1024:.1f} MB anonymous ({web_pss / 1024:.1f} MB PSS), "
              f"{count} web process{'es' if count != 1 else ''}")
    return row


def growth(rows, key, per=1):
    """kB per `per` units of x: the least-squares slope through the rows (the
    first row ends the warm-up), steadier than two end points."""
    if len(rows) < 2:
        return None
    xs = [r["x"] for r in rows]
    ys = [r[key] if isinstance(key, str) else key(r) for r in rows]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    spread = sum((x - mx) ** 2 for x in xs)
    if spread == 0:
        return None
    return per * sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / spread


def report(result, args):
    lines = ["# Soak run", ""]
    lines.append(f"{args.children} child windows (a sample every {args.every}), "
                 f"{args.messages} page messages; memory in MB: anonymous (PSS).")
    lines.append("")
    lines.append("| after | shell | web | web processes |")
    lines.append("|---|---|---|---|")
    for row in result["before"] + result["children"] + result["messages"]:
        lines.append(f"| {row['at']} | {row['shell_kb'] / 1024:.1f} ({row['shell_pss_kb'] / 1024:.1f}) | "
                     f"{row['web_kb'] / 1024:.1f} ({row['web_pss_kb'] / 1024:.1f}) | "
                     f"{row['web_processes']} |")
    lines.append("")

    def fmt(v):
        return "n/a" if v is None else f"{v:.2f}"
    c, m = result["growth_child_kb"], result["growth_1000_messages_kb"]
    lines.append("Growth: the least-squares slope of anonymous memory through the samples "
                 "after the first block.")
    lines.append("")
    lines.append(f"- growth per child cycle after the first {args.every}: shell {fmt(c['shell'])} kB, "
                 f"web {fmt(c['web'])} kB, together {fmt(c['total'])} kB (goal <= {GOALS['child_kb']} kB)")
    lines.append(f"- growth per 1,000 messages after the first tenth: shell {fmt(m['shell'])} kB, "
                 f"web {fmt(m['web'])} kB, together {fmt(m['total'])} kB "
                 f"(goal <= {GOALS['per_1000_messages_kb']} kB)")
    lines.append(f"- web processes before {result['web_before']}, at the end {result['web_after']} "
                 "(goal: the same)")
    lines.append(f"- Max after the last message: {fmt(result['max_ms'])} ms "
                 f"(goal <= {GOALS['max_ms']:.0f} ms)")
    lines.append(f"- child cycles took {fmt(result['children_s'])} s, messages {fmt(result['messages_s'])} s")
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(bench.REPO / "build"))
    parser.add_argument("--port", type=int, default=0, help="server port; 0 picks a free one")
    parser.add_argument("--children", type=int, default=1000)
    parser.add_argument("--every", type=int, default=100, help="child cycles between samples")
    parser.add_argument("--messages", type=int, default=1000000)
    parser.add_argument("--out", help="results file (markdown); default BUILD/bench/soak.md")
    args = parser.parse_args(argv)

    build = Path(args.build).resolve()
    shell_dir = build / "station-shell"
    if not (shell_dir / "station-shell").exists():
        bench.log(f"{shell_dir} has no built program: build station-shell first (bench/run.sh does)")
        return 1
    out = Path(args.out) if args.out else build / "bench" / "soak.md"

    work = Path(tempfile.mkdtemp(prefix="station-soak-"))
    display = bench.VirtualDisplay().start()
    server = SoakServer(args.port)
    shell = bench.Shell(display, server, work, shell_dir)
    proc = shell.start("soak")
    result = {"before": [], "children": [], "messages": []}
    try:
        ready = server.wait_report(60, event="ready", win="main")
        if not ready or ready["value"] is not True:
            raise RuntimeError("the main page did not get the shell's bridge")
        page = ready["page"]
        time.sleep(bench.SETTLE_SECONDS)
        result["before"].append(sample(proc, "start", 0))
        result["web_before"] = result["before"][0]["web_processes"]

        started = time.monotonic()
        for first in range(0, args.children, args.every):
            count = min(args.every, args.children - first)
            server.run_command(page, 60 + count * 5, op="children", **{"from": first, "count": count})
            result["children"].append(sample(proc, f"{first + count} children", first + count))
        result["children_s"] = time.monotonic() - started

        started = time.monotonic()
        step = max(1, args.messages // 10)
        for sent in range(0, args.messages, step):
            count = min(step, args.messages - sent)
            server.run_command(page, 600, op="messages", count=count)
            result["messages"].append(sample(proc, f"{sent + count} messages", sent + count))
        result["messages_s"] = time.monotonic() - started
        result["max_ms"] = server.run_command(page, 30, op="max")
        time.sleep(bench.SETTLE_SECONDS)
        result["web_after"] = len(web_processes(proc.pid))

        def total(row):
            return row["shell_kb"] + row["web_kb"]
        kids, msgs = result["children"], result["messages"]
        result["growth_child_kb"] = {"shell": growth(kids, "shell_kb"), "web": growth(kids, "web_kb"),
                                     "total": growth(kids, total)}
        result["growth_1000_messages_kb"] = {
            "shell": growth(msgs, "shell_kb", 1000), "web": growth(msgs, "web_kb", 1000),
            "total": growth(msgs, total, 1000)}
    except Exception:
        # What the screen showed and which windows were open when the run went wrong.
        subprocess.run(["import", "-window", "root", str(work / "at-failure.png")],
                       env=display.env(), timeout=30, check=False)
        windows = subprocess.run(["xdotool", "search", "--all", "--pid", str(proc.pid), "--name", ""],
                                 env=display.env(), capture_output=True, text=True, timeout=30).stdout
        bench.log(f"at the failure: {len(windows.split())} windows; screenshot in {work}")
        raise
    finally:
        shell.stop(proc)
        server.stop()
        display.stop()

    text = report(result, args)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text, encoding="utf-8")
    out.with_suffix(".json").write_text(json.dumps(result, indent=1), encoding="utf-8")
    print(text)
    bench.log(f"results in {out}; the shell's output in {work}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
