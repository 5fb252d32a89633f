"""Printing to the user's default print destination (cups-pdf queues, see
scripts/printer.sh) and speech through the speech service."""

import http.server
import os
import pwd
import re
import signal
import socket
import struct
import subprocess
import threading
import time
import unittest
import zlib
from pathlib import Path

from shellharness import (CUPS_PDF_PPD, SCREEN, PrivateScheduler, ShellTestCase, SocketService,
                          pdf_colors, support_log, utf8_cut, wait_until)

PRINT_FAILED = "打印时出现错误，请检查"
SPEECH_UNAVAILABLE = "语音服务不可用"
SPEECH_BYTES = 12 * 1024  # the longest text the shell hands to the speech service


def default_printer():
    result = subprocess.run(["lpstat", "-d"], capture_output=True, text=True)
    match = re.search(r"system default destination: (\S+)", result.stdout)
    return match.group(1) if match else None


# The second queue of scripts/printer.sh: cups-pdf with an 80 x 200 mm paper as its default.
RECEIPT_QUEUE = "Receipt"
MM = 72 / 25.4  # points


class SilentServer:
    """A server that takes every connection and never answers (the connections
    are held until it stops). connections: how many it took."""

    def __init__(self):
        self._service = SocketService(socket.AF_INET, ("127.0.0.1", 0),
                                      lambda service, connection: service.keep(connection))
        self.port = self._service.address[1]

    @property
    def connections(self):
        return self._service.connections

    def stop(self):
        self._service.stop()




class CountingServer:
    """A second host (127.0.0.1, a port of its own) that answers every GET with a small
    resource of the kind its name says, never to be stored, and keeps the paths asked for."""

    @staticmethod
    def _png():
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data)))
        header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"\x00\xd0\x00\x00")) + chunk(b"IEND", b""))

    def __init__(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.asked.append((time.monotonic(), self.path))
                name = self.path.split("?")[0]
                kinds = {".css": ("text/css", b".imported { background: url(imported.png); }"),
                         ".html": ("text/html", b"<img src='framed.png'>"),
                         ".svg": ("image/svg+xml",
                                  b"<svg xmlns='http://www.w3.org/2000/svg'><rect id='a'/></svg>")}
                kind, body = next((v for k, v in kinds.items() if name.endswith(k)),
                                  ("image/png", owner._png()))
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.asked = []
        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self._server.server_address[1]
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def paths(self):
        return [path for _, path in self.asked]

    def quiet_for(self, seconds):
        """Whether nothing was asked for in the last seconds."""
        return not self.asked or time.monotonic() - self.asked[-1][0] >= seconds

    def stop(self):
        self._server.shutdown()
        self._server.server_close()


def rss_kb(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError(f"no VmRSS for {pid}")


class CupsGate:
    """A Unix socket in front of the CUPS scheduler (CUPS_SERVER for the shell):
    while closed it takes every connection and never answers, as a scheduler
    that hangs; open, it passes each new connection through."""

    SCHEDULER = "/run/cups/cups.sock"

    def __init__(self, path):
        self.path = str(path)
        self.closed = False
        self.held = 0
        self._service = SocketService(socket.AF_UNIX, self.path, self._take)

    def _take(self, service, client):
        service.keep(client)
        if self.closed:
            self.held += 1
            return
        upstream = socket.socket(socket.AF_UNIX)
        service.keep(upstream)
        upstream.connect(self.SCHEDULER)
        for a, b in ((client, upstream), (upstream, client)):
            service.start_thread(self._pipe, a, b)

    @staticmethod
    def _pipe(source, target):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                target.sendall(data)
        except OSError:
            pass
        finally:
            try:
                target.shutdown(socket.SHUT_WR)
            except OSError:
                pass

    def stop(self):
        self._service.stop()


def page_size(pdf):
    """(width, height) of the first page as it is shown, with /Rotate applied."""
    data = pdf.read_bytes()
    box = re.search(rb"/MediaBox\s*\[\s*([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s*\]", data)
    if not box:
        raise AssertionError(f"no /MediaBox in {pdf}")
    x0, y0, x1, y1 = (float(v) for v in box.groups())
    width, height = x1 - x0, y1 - y0
    rotate = re.search(rb"/Rotate\s+(\d+)", data)
    if rotate and int(rotate.group(1)) % 180 == 90:
        width, height = height, width
    return width, height


class PrintTest(ShellTestCase):
    # cups-pdf writes each job to ~/PDF of the user who printed.
    OUTPUT = Path(pwd.getpwuid(os.getuid()).pw_dir) / "PDF"

    def setUp(self):
        super().setUp()
        if default_printer() is None:
            self.fail("no default printer: run scripts/printer.sh (CUPS with a cups-pdf queue)")

    def pdfs(self):
        return set(self.OUTPUT.glob("*.pdf")) if self.OUTPUT.is_dir() else set()

    def printed_pdf(self, before):
        """The PDF that cups-pdf wrote after `before` (a set of PDFs), once complete."""
        new = wait_until(lambda: self.pdfs() - before, 60, interval=0.5, what="the printed PDF")
        pdf = sorted(new, key=lambda p: p.stat().st_mtime)[-1]
        wait_until(lambda: pdf.stat().st_size > 0 and time.time() - pdf.stat().st_mtime > 0.5,
                   20, what="the PDF to be written")
        return pdf

    def assertPaper(self, pdf, width_mm, height_mm):
        width, height = page_size(pdf)
        self.assertAlmostEqual(width, width_mm * MM, delta=3, msg=f"page width in {pdf.name}")
        self.assertAlmostEqual(height, height_mm * MM, delta=3, msg=f"page height in {pdf.name}")

    def print_each(self, server, cases):
        """Prints once per (pl, paper in mm) case and checks the answer and the page."""
        for pl, paper in cases:
            with self.subTest(pl=pl):
                server.forget()
                before = self.pdfs()
                params = {} if pl is None else {"pl": pl}
                server.send("main", "post", msg={"do": "Print", "Print": params})
                self.assertEqual("ok", server.wait_event("printed", 30)["value"])
                self.assertPaper(self.printed_pdf(before), *paper)

    def test_print_portrait_and_landscape(self):
        # The system default of scripts/printer.sh: the A4 queue PDF.
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        self.print_each(server, ((0, (210, 297)), (1, (297, 210)), (None, (210, 297))))

    def test_prints_in_a_row_leave_no_fonts_behind(self):
        """Each print's web process gets the page's big CJK font cut to the page's
        characters, in a folder of its own that goes once the page is printed. The
        first print also clears what a shell that ended mid-print left behind."""
        ended = subprocess.Popen(["true"])
        ended.wait()
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        # The print fonts live in one folder of the user's, below the browser's data.
        fonts = copy.folder / "CustomCache" / "PrintFonts"
        stale = fonts / f"station-shell-print-fonts-{ended.pid}-e2e"
        (stale / "cache").mkdir(parents=True)
        (stale / "0.font").write_bytes(b"font")
        copy.start(self.display)
        self.wait_ready(server)
        leftovers = lambda: sorted(fonts.glob("station-shell-print-fonts-*"))
        before = set(leftovers())
        for _ in range(3):
            server.send("main", "post", msg={"do": "Print", "Print": {}})
        wait_until(lambda: len(server.events("printed")) >= 3, 60, interval=0.3,
                   what="three prints to be answered")
        self.assertEqual(["ok"] * 3, [e["value"] for e in server.events("printed")])
        wait_until(lambda: set(leftovers()) <= before - {stale}, 10, interval=0.2,
                   what="the print fonts to be removed")

    def test_the_users_default_destination_and_its_own_paper(self):
        """The user's default (lpoptions -d writes it to ~/.cups/lpoptions) is a receipt
        printer: pages come out on its 80 x 200 mm paper, turned for landscape. Only this
        shell's HOME names it; the system default is left alone."""
        self.require_queue(RECEIPT_QUEUE)
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        (copy.home_dir / ".cups").mkdir(exist_ok=True)
        (copy.home_dir / ".cups" / "lpoptions").write_text(f"Default {RECEIPT_QUEUE}\n")
        copy.start(self.display)
        self.wait_ready(server)
        self.print_each(server, ((0, (80, 200)), (1, (200, 80))))

        # Two prints in a row: the second waits for the first, and each is answered.
        server.forget()
        before = self.pdfs()
        for pl in (0, 1):
            server.send("main", "post", msg={"do": "Print", "Print": {"pl": pl}})
        wait_until(lambda: len(server.events("printed")) >= 2, 60, interval=0.3,
                   what="both prints to be answered")
        self.assertEqual(["ok", "ok"], [e["value"] for e in server.events("printed")])
        wait_until(lambda: len(self.pdfs() - before) >= 2, 60, interval=0.5,
                   what="both printed PDFs")

    def test_a_stopped_or_refusing_queue_answers_the_failure(self):
        self.require_queue(RECEIPT_QUEUE)
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        # This shell alone prints to the receipt queue (LPDEST, as lp takes it).
        copy.start(self.display, env={"LPDEST": RECEIPT_QUEUE})
        self.wait_ready(server)
        self.addCleanup(self.restore_queue, RECEIPT_QUEUE)
        for stop, restart in (("cupsdisable", "cupsenable"), ("cupsreject", "cupsaccept")):
            with self.subTest(stop=stop):
                subprocess.run([stop, RECEIPT_QUEUE], check=True)
                try:
                    server.forget()
                    server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
                    self.assertEqual(PRINT_FAILED, server.wait_event("printed", 15)["value"])
                finally:
                    subprocess.run([restart, RECEIPT_QUEUE], check=True)
        # Started and accepting again: the next receipt prints.
        server.forget()
        server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
        self.assertEqual("ok", server.wait_event("printed", 30)["value"])

    def require_queue(self, name):
        if subprocess.run(["lpstat", "-p", name], capture_output=True).returncode != 0:
            self.fail(f"no queue {name}: run scripts/printer.sh")

    @staticmethod
    def restore_queue(name):
        subprocess.run(["cupsenable", name], check=False)
        subprocess.run(["cupsaccept", name], check=False)

    def test_each_print_is_what_the_page_showed_when_it_asked(self):
        """Two prints 0.15 s apart from a page that shows the next vehicle at once after
        each: each receipt has the vehicle the page showed when it asked, never a later one."""
        first, second, later = (0xD0, 0, 0), (0, 0, 0xD0), (0, 0xA0, 0)
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        before = self.pdfs()
        as_css = lambda color: "#" + bytes(color).hex()
        server.send("main", "printEach", gap=150,
                    items=[{"text": "VEHICLE-1111", "color": as_css(first)},
                           {"text": "VEHICLE-2222", "color": as_css(second)}],
                    after={"text": "VEHICLE-3333", "color": as_css(later)})
        wait_until(lambda: len(server.events("printed")) >= 2, 60, interval=0.3,
                   what="both prints to be answered")
        self.assertEqual(["ok", "ok"], [e["value"] for e in server.events("printed")])
        new = wait_until(lambda: len(self.pdfs() - before) >= 2 and self.pdfs() - before, 60,
                         interval=0.5, what="both printed PDFs")
        pdfs = sorted(new, key=lambda p: p.stat().st_mtime)
        for pdf in pdfs:
            wait_until(lambda: pdf.stat().st_size > 0 and time.time() - pdf.stat().st_mtime > 0.5,
                       20, what="the PDF to be written")
        shown = [pdf_colors(pdf, (first, second, later)) for pdf in pdfs]
        self.assertEqual([{first}, {second}], shown,
                         "each receipt shows the vehicle of its own print, and no later one")

    def test_an_image_whose_server_never_answers_does_not_hold_the_print_up(self):
        """The page shows an image whose server took the request and never answers: the
        print comes out at once, with what the page had loaded, and the print asks that
        server for nothing more."""
        silent = SilentServer()
        self.addCleanup(silent.stop)
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        server.send("main", "image", url=f"http://127.0.0.1:{silent.port}/qr.png")
        wait_until(lambda: silent.connections >= 1, 20, what="the page to ask for the image")
        taken = silent.connections
        before = self.pdfs()
        server.send("main", "post", msg={"do": "Print", "Print": {}})
        self.assertEqual("ok", server.wait_event("printed", 30)["value"])
        self.printed_pdf(before)
        self.assertEqual(taken, silent.connections, "the print fetched the image again")

    def test_the_print_view_loads_nothing_from_the_network(self):
        """A page names resources of another host in every way its markup can: @import,
        url() in style rules and inline styles, a font, border and mask images, image-set,
        cursor, content and list images, a table background, SVG image and use, srcset
        and picture, preload, a video poster, an image input, an object, frames (one of
        the page's own with its head after its body), and last the page's head moved
        after its body. The page loads what it loads; its print asks that host for
        nothing, and still prints."""
        other = CountingServer()
        self.addCleanup(other.stop)
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        server.forget()
        server.send("main", "navigate", url=f"/tolls/e2e/print-tricks.html?other={other.port}")
        server.wait_event("ready", 30)
        self.assertTrue(other.paths(), "the page itself loaded nothing of the other host")
        wait_until(lambda: other.quiet_for(2), 30, interval=0.2,
                   what="the page's own loads to end")
        asked = len(other.asked)
        before = self.pdfs()
        server.send("main", "post", msg={"do": "Print", "Print": {}})
        self.assertEqual("ok", server.wait_event("printed", 30)["value"])
        self.printed_pdf(before)
        self.assertEqual([], other.paths()[asked:], "the print view fetched from the other host")

    def test_a_page_printing_in_a_loop_is_refused_beyond_the_queues_limit(self):
        """200 Prints in one turn of a page with a 2 MB document: each is answered, those
        beyond the queue's 8 jobs at once with the failure, logged once per episode, and
        the shell holds no more than a few snapshots."""
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        server.send("main", "bulk", kb=2048)
        server.wait_event("bulk", 20)
        server.forget()
        server.send("main", "post", msg={"do": "Print", "Print": {}})  # a first print's costs
        self.assertEqual("ok", server.wait_event("printed", 30)["value"])
        before = rss_kb(proc.pid)
        server.forget()
        server.send("main", "printLoop", count=200)
        peak = [before]

        def answered():
            peak[0] = max(peak[0], rss_kb(proc.pid))
            return len(server.events("printed")) >= 200
        wait_until(answered, 90, interval=0.2, what="every print to be answered")
        answers = [e["value"] for e in server.events("printed")]
        after = rss_kb(proc.pid)
        print(f"\nprint loop: {answers.count('ok')} ok, {answers.count(PRINT_FAILED)} refused; "
              f"user-interface process {before // 1024} MB before, at most {peak[0] // 1024} MB "
              f"meanwhile, {after // 1024} MB after")
        self.assertEqual(200, len(answers))
        self.assertGreaterEqual(answers.count("ok"), 1)
        self.assertGreaterEqual(answers.count(PRINT_FAILED), 150)
        # Refused by the queue, or before it by the page's web process (it counts the
        # page's prints waiting).
        refusals = [line for line in support_log(proc)
                    if re.search(r"refused, the (queue already holds|page already has) 8", line)]
        self.assertGreaterEqual(len(refusals), 1)
        self.assertLessEqual(len(refusals), answers.count("ok"), "a refusal line per print")
        # 200 snapshots of 2 MB held would be 400 MB; the queue holds 8 at most.
        self.assertLess(peak[0] - before, 150 * 1024, "the shell grew with the refused prints")

    def test_a_snapshot_over_its_limit_is_answered_at_once(self):
        """A page of 33 MB (over the 32 MiB a snapshot may have) hears the failure at
        once, with a line in the support log; once it is small again it prints."""
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        server.send("main", "bulk", kb=33 * 1024)
        server.wait_event("bulk", 30)
        server.forget()
        server.send("main", "post", msg={"do": "Print", "Print": {}})
        # Never queued: no print view, no job's limit (a 33 MB snapshot takes a few
        # seconds to make on a loaded machine).
        self.assertEqual(PRINT_FAILED, server.wait_event("printed", 30)["value"])
        self.wait_log(proc, "print: refused, the page's snapshot is over its limit", timeout=10)
        server.send("main", "bulk", kb=0)
        server.wait_event("bulk", 20)
        server.forget()
        server.send("main", "post", msg={"do": "Print", "Print": {}})
        self.assertEqual("ok", server.wait_event("printed", 30)["value"])

    def test_a_print_that_cannot_end_fails_within_its_limit_and_the_next_prints(self):
        """The print system takes the job's connection and never answers: the page hears
        the failure within the job's limit (30 s), and the next print goes through."""
        gate = CupsGate(self.tmp / "cups.sock")
        self.addCleanup(gate.stop)
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, env={"CUPS_SERVER": gate.path})
        self.wait_ready(server)
        gate.closed = True
        server.send("main", "post", msg={"do": "Print", "Print": {}})
        self.assertEqual(PRINT_FAILED, server.wait_event("printed", 45)["value"])
        self.assertGreaterEqual(gate.held, 1, "the print never reached the print system")
        self.assertIn("print: the job did not end within 30 s",
                      Path(proc.log_path).read_text("utf-8", errors="replace"))
        gate.closed = False
        server.forget()
        before = self.pdfs()
        server.send("main", "post", msg={"do": "Print", "Print": {}})
        self.assertEqual("ok", server.wait_event("printed", 30)["value"])
        self.printed_pdf(before)

    def test_each_job_is_followed_to_its_end_at_the_printer(self):
        """The page hears "ok" once the print system has the job; the support log then
        has one line for each job when it ends at the printer: a receipt that came out,
        and one that the printer failed (on the test's own scheduler, whose "Abort"
        queue fails every job)."""
        if not CUPS_PDF_PPD.exists():
            self.fail(f"{CUPS_PDF_PPD} is missing: run scripts/setup.sh")
        scheduler = PrivateScheduler(self.tmp / "cups").start()
        self.addCleanup(scheduler.stop)
        scheduler.add_default_queue()
        scheduler.add_failing_queue("Abort")
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, env={"CUPS_SERVER": str(scheduler.socket)})
        self.wait_ready(server)

        def job_line(queue):
            pattern = re.compile(rf"print-job: id (\d+) on {queue} (.*)")
            return wait_until(
                lambda: next(filter(None, map(pattern.match, support_log(proc))), None), 60,
                interval=0.5, what=f"the print-job line of the job on {queue}")

        server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
        self.assertEqual("ok", server.wait_event("printed", 60)["value"])
        printed = job_line("Desk")
        self.assertEqual("completed", printed.group(2))

        # The desk's default is now the printer that fails: the page still hears "ok"
        # (the print system took the job), and the log says it was aborted.
        scheduler.make_default("Abort")
        server.forget()
        server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
        self.assertEqual("ok", server.wait_event("printed", 60)["value"])
        failed = job_line("Abort")
        self.assertRegex(failed.group(2), r"^aborted\b")
        self.assertNotEqual(printed.group(1), failed.group(1))
        lines = [line for line in support_log(proc) if line.startswith("print-job:")]
        self.assertEqual(2, len(lines), f"one line per job: {lines}")
        self.assertIsNone(proc.poll())

    def test_no_printer_reports_the_failure(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        # A print server that does not exist: the shell sees no printer at all.
        copy.start(self.display, env={"CUPS_SERVER": str(self.tmp / "no-cups.sock")})
        self.wait_ready(server)
        server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
        self.assertEqual(PRINT_FAILED, server.wait_event("printed", 60)["value"])


def heard(spoken):
    """What the recording voice has said: it writes a long text in lines of some
    hundred bytes, cut anywhere (inside a character too), and may be writing one."""
    return spoken.read_bytes().replace(b"\n", b"").decode("utf-8", errors="replace")


def resident_kb(pid):
    """The resident memory of a process (VmRSS), in kB."""
    status = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"^VmRSS:\s+(\d+) kB", status, re.M).group(1))


RECORDER_CONF = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {spoken}"
GenericLanguage "c" "c" "utf-8"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "en-us" "en" "utf-8"
GenericLanguage "zh" "zh" "utf-8"
GenericLanguage "zh-cn" "zh" "utf-8"
AddVoice "c" "MALE1" "c"
AddVoice "en" "MALE1" "en"
AddVoice "en-us" "MALE1" "en"
AddVoice "zh" "MALE1" "zh"
AddVoice "zh-cn" "MALE1" "zh"
"""

# libao: an audio output that opens without a sound server (the recorder plays nothing).
SPEECHD_CONF = """\
LogLevel 3
AudioOutputMethod "libao"
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
"""


class SpeechTest(ShellTestCase):

    def test_speak_reaches_the_speech_service(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        spoken = self.recording_voice(copy)
        copy.start(self.display)
        self.wait_ready(server)

        # A number is spoken as its JSON text.
        for txt, text in (("请苏A12345车主到1号窗口缴费", "请苏A12345车主到1号窗口缴费"), (860, "860")):
            with self.subTest(txt=txt):
                server.send("main", "post", msg={"do": "Speak", "Speak": {"txt": txt}})
                wait_until(lambda: spoken.exists() and text in spoken.read_text("utf-8"), 30,
                           interval=0.3, what=f"the speech service to say {text}")

    def test_an_unreachable_speech_service_is_reported_once_and_the_shell_goes_on(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        nowhere = self.tmp / "no-speech-service" / "speechd.sock"
        proc = copy.start(self.display, env={"SPEECHD_ADDRESS": f"unix_socket:{nowhere}"},
                          accessible=True)
        self.wait_ready(server)

        # Reported once, a little after the start, over the working page ...
        self.wait_message_box(proc, SPEECH_UNAVAILABLE + ": ", timeout=30, prefix=True)
        self.screenshot("speech-unavailable")
        self.dismiss_box(proc)
        # ... and each Speak then tries the service again; while it stays away, the
        # failures go to the support log, not one message box per Speak.
        for _ in range(3):
            server.send("main", "post", msg={"do": "Speak", "Speak": {"txt": "请缴费"}})
        self.wait_log(proc, "^speech-failed: " + SPEECH_UNAVAILABLE, count=3)
        reports = self.wait_log(proc, "^error-shown: " + SPEECH_UNAVAILABLE)
        self.assertEqual(1, len(reports), f"one report for the whole episode: {reports}")
        self.assertEqual([], self.message_boxes(proc))
        main = self.main_window(proc)
        server.send("main", "post", msg={"do": "Min"})
        wait_until(lambda: self.display.iconic(main), 10,
                   what="the window to obey the page after the failures")

    def test_speech_goes_on_after_the_service_restarts(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        spoken = self.recording_voice(copy)
        proc = copy.start(self.display, accessible=True)
        self.wait_ready(server)
        self.say(server, spoken, "请苏A12345车主到1号窗口缴费")

        # The service ends under the shell's connection (an upgrade, a crash, its idle
        # timeout); the next texts reach the service the shell starts again.
        pid_file = copy.runtime_dir / "speech-dispatcher" / "pid" / "speech-dispatcher.pid"
        service = int(pid_file.read_text().strip())
        os.kill(service, signal.SIGKILL)
        wait_until(lambda: not os.path.exists(f"/proc/{service}"), 10,
                   what="the speech service to end")
        for text in ("请苏B00001车主缴费", "请苏B00002车主缴费", "请苏B00003车主缴费"):
            self.say(server, spoken, text)
        self.assertIsNone(proc.poll(), "the shell outlives its speech service")
        self.assertEqual([], [line for line in support_log(proc)
                              if line.startswith(("error-shown", "speech-failed"))])
        self.assertEqual([], self.message_boxes(proc))

    def test_huge_speech_texts_are_cut_and_leave_no_memory_behind(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        spoken = self.recording_voice(copy)
        proc = copy.start(self.display)
        self.wait_ready(server)
        self.say(server, spoken, "请缴费")
        before = resident_kb(proc.pid)
        said = len(heard(spoken))

        # 10 MB; the unit's 37 bytes put a Chinese character across the limit.
        unit = "请苏A12345车主到1号窗口缴费"
        times = 10 * 2**20 // len(unit.encode())
        text = dict(msg={"do": "Speak", "Speak": {}}, at=["Speak", "txt"], text=unit, times=times)
        server.send("main", "postRepeated", **text)
        cut = utf8_cut(unit * times, SPEECH_BYTES)
        wait_until(lambda: heard(spoken)[said:] == cut, 30, interval=0.5,
                   what="the voice to say the text's beginning, cut at the limit")
        # As a page does at each load (a text the voice is saying gives way to the next).
        for _ in range(4):
            server.send("main", "postRepeated", **text)
        self.say(server, spoken, "请缴费完毕")  # the texts before it have been taken

        # What the messages took is given back once they have been handled (within
        # 60 MB: the allocator keeps some, the web view's own caches move).
        deadline = time.monotonic() + 20
        grown = resident_kb(proc.pid) - before
        while grown >= 60 * 1024 and time.monotonic() < deadline:
            time.sleep(1)
            grown = resident_kb(proc.pid) - before
        self.assertLess(grown, 60 * 1024, f"the shell grew by {grown} kB from {before} kB")
        cuts = [line for line in support_log(proc) if line.startswith("speech-cut")]
        self.assertEqual(1, len(cuts), f"said once: {cuts}")
        self.assertIsNone(proc.poll(), "the shell keeps running")

    def recording_voice(self, copy):
        """Configures the speech service the shell starts so that its only voice writes
        what it is asked to say into a file instead of a sound card; the file."""
        spoken = self.tmp / "spoken.txt"
        config = copy.home_dir / ".config" / "speech-dispatcher"
        (config / "modules").mkdir(parents=True)
        (config / "speechd.conf").write_text(SPEECHD_CONF)
        (config / "modules" / "recorder.conf").write_text(RECORDER_CONF.format(spoken=spoken))
        return spoken

    def say(self, server, spoken, text):
        server.send("main", "post", msg={"do": "Speak", "Speak": {"txt": text}})
        wait_until(lambda: spoken.exists() and text in heard(spoken), 30,
                   interval=0.3, what=f"the speech service to say {text}")

    def message_boxes(self, proc):
        """The shell's visible windows smaller than half the screen (its message boxes)."""
        return [w for w in self.display.windows(pid=proc.pid)
                if self.display.geometry(w)[2] < SCREEN[0] // 2]

    def dismiss_box(self, proc):
        box = wait_until(lambda: (self.message_boxes(proc) or [None])[0], 10,
                         what="the message box window")
        self.display.activate(box)
        self.display.key("Return")
        wait_until(lambda: not self.message_boxes(proc), 10, what="the message box to close")


if __name__ == "__main__":
    unittest.main()
