"""Recovery of the station shell, in seconds from the fault (medians over the runs,
each run a fresh shell):

  hang     the main page's script loops for ever and the user types into it: from
           the page's last report until the page has loaded again (WebKit's own
           check of the web process, the shell's grace period, the reload)
  kill     the web process is killed: from the kill until the page has loaded again
  silent   the server takes the Home navigation's connection and never answers:
           from the server taking it until the offline page shows (the navigation's
           answer limit, then the offline page)

The shell runs with its own limits (10 s grace, 30 s answer limit), against the test
server and pages of the end-to-end tests (tests/e2e), on a display of its own. A
benchmark, not a test: it sets no limits, it prints the goals beside the figures.

    python3 bench/recovery_bench.py --build build [--runs 5] [--out FILE]
"""

import argparse
import json
import os
import signal
import statistics
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))

GOALS = {"hang": "15 s", "kill": "3 s", "silent": "limit + 1 s (31 s)"}
BORDER = 5
OFFLINE_STRIP = (0x55, 0x88, 0xFF)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(HERE.parent / "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--out", default=None)
    args = parser.parse_args(argv)
    os.environ.setdefault("SHELL_PROGRAM_DIR", str(Path(args.build) / "station-shell"))
    import shellharness as h  # after SHELL_PROGRAM_DIR is set

    display = h.VirtualDisplay().start()
    work = Path(tempfile.mkdtemp(prefix="recovery-bench-"))
    results = {"hang": [], "kill": [], "silent": []}

    def fresh(run, kind):
        server = h.TestServer().start()
        copy = h.ShellCopy(work / f"{kind}-{run}", work / f"{kind}-{run}-out")
        copy.write_settings(server.origin + "/tolls", selector=4)
        # The pointer away from where the bench clicks (xdotool waits long for a move
        # to where the pointer already is).
        display.move_mouse(h.SCREEN[0] // 2, h.SCREEN[1] - 3)
        proc = copy.start(display)
        if not server._server.request_log.wait_for(
                lambda r: isinstance(r.get("body"), dict) and r["body"].get("event") == "ready", 60):
            raise RuntimeError("the shell did not load its page")
        time.sleep(1)  # the splash goes
        return server, copy, proc

    def loaded_again(server, since, timeout):
        def wanted(r):
            body = r.get("body")
            return (isinstance(body, dict) and body.get("event") == "loaded"
                    and r["time"] > since)
        record = server._server.request_log.wait_for(wanted, timeout)
        if record is None:
            raise RuntimeError("the page did not load again")
        return record["time"]

    try:
        for run in range(args.runs):
            # hang
            server, copy, proc = fresh(run, "hang")
            try:
                server.send("main", "hang")
                server.wait_event("hanging", 15)
                started = [r["time"] for r in server.records
                           if isinstance(r.get("body"), dict) and r["body"].get("event") == "hanging"][0]
                x, y, w, hh = display.geometry(max(display.windows(pid=proc.pid),
                                                   key=lambda win: display.geometry(win)[2]))
                # The user clicks and types into the frozen page: WebKit asks its web
                # process for an answer on a key (a click alone does not ask).
                display.click(x + w // 2, y + hh // 2)
                display.key("space")
                results["hang"].append(loaded_again(server, started, 60) - started)
            finally:
                copy.stop_all()
                server.stop()
            # kill
            server, copy, proc = fresh(run, "kill")
            try:
                victims = h.web_processes(proc.pid)
                killed = time.time()
                for pid in victims:
                    os.kill(pid, signal.SIGKILL)
                results["kill"].append(loaded_again(server, killed, 30) - killed)
            finally:
                copy.stop_all()
                server.stop()
            # silent
            server, copy, proc = fresh(run, "silent")
            try:
                server.silence(r"^/tolls$")
                server.forget()
                server.send("main", "post", msg={"do": "Home"})
                asked = server.wait_request(r"^/tolls$", 15)["time"]
                h.wait_until(lambda: h.close_color(display.screenshot().pixel(100, BORDER + 20),
                                                   OFFLINE_STRIP), 60, interval=0.05,
                             what="the offline page")
                results["silent"].append(time.time() - asked)
            finally:
                copy.stop_all()
                server.stop()
            h_line = ", ".join(f"{k} {v[-1]:.2f} s" for k, v in results.items() if v)
            print(f"run {run + 1}: {h_line}", flush=True)
    finally:
        display.stop()

    lines = ["# Recovery", "", f"Medians of {args.runs} runs, seconds from the fault.", "",
             "| fault | median | min | max | goal |", "|---|---|---|---|---|"]
    names = {"hang": "hang → page loaded again", "kill": "kill web process → page loaded again",
             "silent": "silent server → offline page"}
    for key, values in results.items():
        lines.append(f"| {names[key]} | {statistics.median(values):.2f} | {min(values):.2f} | "
                     f"{max(values):.2f} | {GOALS[key]} |")
    text = "\n".join(lines) + "\n"
    print(text)
    out = Path(args.out) if args.out else Path(args.build) / "bench" / "recovery.md"
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(text, encoding="utf-8")
    out.with_suffix(".json").write_text(json.dumps(results, indent=1), encoding="utf-8")


if __name__ == "__main__":
    main()
