"""Frames of another site in the server's page, and prints in a loop, in the real
program: a frame's window.print() prints nothing (one support-log line), a frame
of another site downloads none of the server's files however it starts the
download, and a page printing in a loop over a large page is neither ended as hung
nor makes the shell hold more than a few prints' worth, nor fills the support log.

The prints go to the shared cups-pdf queue: a test counts only the PDFs named
after its own unique job title."""

import os
import re
import time
import urllib.parse
import uuid

from shellharness import ShellTestCase, pdf_colors, support_log, wait_until
from test_reach import ENDS, NeedsPrinter
from test_receipt import png

HOME = "/tolls/e2e/frames.html"
DONE = "文件已下载："


def vm_hwm_kb(pid):
    """The process's peak resident memory (VmHWM), in kB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM")


def reset_hwm(pid):
    """Starts the peak afresh from the current resident size (Linux: 5 to clear_refs)."""
    with open(f"/proc/{pid}/clear_refs", "w") as refs:
        refs.write("5")


GREEN, RED = (20, 160, 60), (200, 30, 30)


class FramesTestCase(ShellTestCase):
    def start_shell(self, env=None, mounts=()):
        self.server = self.start_server(home=HOME, mounts=mounts)
        self.other = self.start_server(home=HOME)  # 127.0.0.1 on another port: another site
        copy = self.make_copy()
        copy.write_settings(self.server.origin + "/tolls", selector=4)
        self.proc = copy.start(self.display, accessible=True, env=env)
        self.wait_ready(self.server)
        self.main = self.main_window(self.proc)
        self.wait_page_shown(self.main)

    def foreign(self, act, url="", n=1):
        query = urllib.parse.urlencode({"act": act, "url": url, "n": n})
        self.server.send("main", "foreign", url=f"{self.other.origin}/tolls/e2e/foreign.html?{query}")

    def assert_page_stays(self):
        self.server.send("main", "ping")
        self.assertEqual(len(self.server.events("loaded")), 1, "the page was loaded again")
        self.assertFalse([line for line in support_log(self.proc) if re.search(ENDS, line)],
                         support_log(self.proc))


class FramePrintTest(NeedsPrinter, FramesTestCase):

    def test_a_frames_print_prints_nothing_and_is_logged_once(self):
        self.start_shell()
        title = "frameprint" + uuid.uuid4().hex[:10]
        self.server.send("main", "title", title=title)
        self.server.wait_event("titled", 10)
        time.sleep(0.5)  # the shell names a job by the title it has been told
        self.foreign("print", n=40)
        self.other.wait_event("frame-printed", 20)
        # The same frame again (a new document of it): still one line for the page.
        self.foreign("print", n=40)
        self.other.wait_event("frame-printed", 20)
        # The page's own print does print: the printer works, and it is the only PDF.
        time.sleep(2)
        self.server.send("main", "print")
        self.server.wait_event("page-printed", 10)
        wait_until(lambda: self.pdfs_titled(title) or None, 60, interval=0.5,
                   what="the page's own PDF")
        time.sleep(3)  # a print of the frame's, if any, would be at the printer by now
        self.assertEqual(len(self.pdfs_titled(title)), 1,
                         [p.name for p in self.pdfs_titled(title)])
        refused = [line for line in support_log(self.proc)
                   if line.startswith("print-refused") and "frame" in line]
        self.assertEqual(len(refused), 1, support_log(self.proc))
        self.assert_page_stays()


    def test_the_print_takes_no_picture_that_only_a_foreign_frame_loaded(self):
        pictures = self.tmp / "pictures"
        pictures.mkdir()
        (pictures / "green.png").write_bytes(png(GREEN))
        (pictures / "red.png").write_bytes(png(RED))
        self.start_shell(mounts=[("/tolls/e2e-made", pictures)])
        title = "framepicture" + uuid.uuid4().hex[:10]
        self.server.send("main", "title", title=title)
        made = f"{self.server.origin}/tolls/e2e-made"
        self.server.send("main", "stamp", own=f"{made}/green.png", foreign=f"{made}/red.png")
        self.server.wait_event("stamped", 10)
        # The server's picture, loaded by the frame of another site only.
        self.foreign("img", f"{made}/red.png")
        self.other.wait_event("frame-pictured", 20)
        time.sleep(1)
        self.server.send("main", "print")
        pdf = wait_until(lambda: (self.pdfs_titled(title) or [None])[0], 60, interval=0.5,
                         what="the page's PDF")
        time.sleep(1)  # written in full
        self.assertEqual(pdf_colors(pdf, [GREEN, RED]), {GREEN})


class PrintLoopTest(NeedsPrinter, FramesTestCase):
    """200 prints in one turn of the page's script over a page of 28 MB."""

    def loop(self, how):
        self.start_shell()
        self.server.send("main", "title", title="printloop" + uuid.uuid4().hex[:10])
        self.server.wait_event("titled", 10)
        self.server.send("main", "bigPrint", mb=28, n=200, how=how)
        self.server.wait_event("big", 60)
        reset_hwm(self.proc.pid)
        before_kb = vm_hwm_kb(self.proc.pid)
        log_before = os.path.getsize(self.proc.log_path)
        looped = self.server.wait_event("looped", 60)["value"]
        return looped, before_kb, log_before

    def assert_bounded(self, before_kb, log_before):
        time.sleep(12)  # past the hang watch's 10 s
        grown_mb = (vm_hwm_kb(self.proc.pid) - before_kb) / 1024
        grown_log = os.path.getsize(self.proc.log_path) - log_before
        (self.artifacts / "growth.txt").write_text(
            f"peak memory +{grown_mb:.0f} MB, support log +{grown_log} bytes\n")
        self.assertLess(grown_mb, 150, "the shell held the loop's snapshots")
        self.assertLess(grown_log, 8 * 1024, support_log(self.proc)[-40:])
        self.assert_page_stays()

    def test_window_print_in_a_loop(self):
        looped, before_kb, log_before = self.loop("print")
        self.assertLess(looped["ms"], 10000, "the loop held the page up")
        self.assert_bounded(before_kb, log_before)

    def test_the_bridges_print_in_a_loop(self):
        looped, before_kb, log_before = self.loop("post")
        self.assertLess(looped["ms"], 10000, "the loop held the page up")
        # Every Print is answered, the refused ones with the failure.
        answers = wait_until(lambda: (lambda e: e if len(e) >= 200 else None)(
            self.server.events("printed")), 120, interval=1, what="200 answers")
        failures = [a for a in answers if a["value"] != "ok"]
        self.assertGreaterEqual(len(failures), 190)
        self.assertEqual({a["value"] for a in failures}, {"打印时出现错误，请检查"})
        self.assert_bounded(before_kb, log_before)


class FrameDownloadTest(FramesTestCase):
    def attachment(self, name):
        return f"{self.server.origin}/tolls/e2e/attachment?name={name}&size=1000"

    def test_a_frame_of_another_site_downloads_none_of_the_servers_files(self):
        folder = self.tmp / "downloads"
        self.start_shell(env={"XDG_DOWNLOAD_DIR": str(folder)})
        refused = 0
        for act in ("link", "navigate", "form", "top"):
            with self.subTest(act):
                name = f"{act}.xlsx"
                self.foreign(act, self.attachment(name))
                self.other.wait_event("frame-loaded", 20, value=act)
                if act == "top":
                    # The frame covers the window: a click at its middle follows the link.
                    x, y, w, h = self.display.geometry(self.main)
                    time.sleep(0.5)
                    self.display.click(x + w // 2, y + h // 2)
                self.server.wait_request(f"name={name}", 20)
                refused += 1
                # The same refusal a fourth time within moments is counted, not written.
                self.wait_log(self.proc, r"^download-refused: main window", count=min(refused, 3))
                self.other.forget()
        time.sleep(1)
        self.assertEqual([], sorted(os.listdir(folder)) if folder.exists() else [])
        self.assertFalse([line for line in support_log(self.proc)
                          if line.startswith("download-started")], support_log(self.proc))
