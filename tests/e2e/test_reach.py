"""What a page reaches beside the bridge, in the real program: window.print()
prints silently (no print dialog, no page held up, no web process ended), and
nothing dropped onto a view navigates it, while a page's own drop area still
receives the files.

The prints go to the shared cups-pdf queue: a test counts only the PDFs named
after its own unique job title."""

import os
import pwd
import re
import select
import subprocess
import time
import uuid
from pathlib import Path

from shellharness import HERE, SYSTEM_PYTHON, ShellTestCase, support_log, wait_until
from test_devices import default_printer

# cups-pdf writes each job to ~/PDF of the user who printed, named after its title.
PDF_FOLDER = Path(pwd.getpwuid(os.getuid()).pw_dir) / "PDF"
HOME = "/tolls/e2e/reach.html"
ENDS = r"web-process-ended|web-process-not-responding"


class NeedsPrinter:
    """Cases that print to the shared cups-pdf queue (before the harness's base
    class): each counts only the PDFs named after its own job title."""

    def setUp(self):
        super().setUp()
        if default_printer() is None:
            self.fail("no default printer: run scripts/printer.sh (CUPS with a cups-pdf queue)")

    def pdfs_titled(self, title):
        return sorted(PDF_FOLDER.glob(f"*{title}*.pdf")) if PDF_FOLDER.is_dir() else []


class WindowPrintTest(NeedsPrinter, ShellTestCase):

    def test_prints_twice_silently_while_the_page_goes_on(self):
        server = self.start_server(home=HOME)
        _, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        self.wait_page_shown(main)
        shown_before = set(self.display.windows())
        title = "winprint" + uuid.uuid4().hex[:10]

        server.send("main", "printTwice", title=title)

        # The page went on at once: both calls returned without waiting.
        waited = server.wait_event("printed-twice", 20)["value"]["ms"]
        self.assertLess(waited, 1000, "window.print() held the page up")
        pdfs = wait_until(lambda: self.pdfs_titled(title) if len(self.pdfs_titled(title)) >= 2
                          else None, 60, interval=0.5, what="two printed PDFs")
        self.assertEqual(len(pdfs), 2, [p.name for p in pdfs])
        lines = self.wait_log(proc, r"printed.*window\.print\(\) in the main window", count=2)
        self.assertEqual(len(lines), 2, lines)
        # No print dialog (nor any other window) came up, and the page still answers.
        self.screenshot("after-two-prints")
        self.assertEqual(set(self.display.windows()) - shown_before, set())
        server.send("main", "ping")
        server.wait_event("pong", 10)
        self.assertFalse([line for line in support_log(proc) if re.search(ENDS, line)],
                         support_log(proc))
        self.assertEqual(len(server.events("loaded")), 1, "the page was never loaded again")


class DropTest(ShellTestCase):
    """A file manager's drag, played by a small GTK window of the test (dragsource.py)
    that xdotool drags from into the shell's page."""

    SOURCE_AT = (560, 640)  # the drag source's window, over the page's lower middle

    def shell_on_page(self):
        """The shell on reach.html, its main window shown: (server, proc, main)."""
        server = self.start_server(home=HOME)
        _, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        self.wait_page_shown(main)
        return server, proc, main

    def start_drag_source(self, address, name, kinds="uri,text"):
        """The drag source's window, offering address as kinds (see dragsource.py)."""
        source = subprocess.Popen(
            [SYSTEM_PYTHON, str(HERE / "dragsource.py"), address, str(self.SOURCE_AT[0]),
             str(self.SOURCE_AT[1]), name, kinds],
            env=self.display.env(NO_AT_BRIDGE="1"), stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop_drag_source, source)
        window = wait_until(lambda: (self.display.windows(name=name) or [None])[0], 20,
                            what="the drag source's window")
        self.assertEqual(source.stdout.readline().strip(), "shown")
        time.sleep(0.5)  # mapped and drawn: the first press would be lost before
        return source, window

    @staticmethod
    def stop_drag_source(source):
        if source.poll() is None:
            source.terminate()
            source.wait(5)
            source.stdout.close()

    def drag(self, source, to):
        """Drags from the source's window to the screen point; a drag that did not
        start (its press came too early for GTK) is played again."""
        process, window = source
        for _ in range(3):
            self.play_drag(window, to)
            readable, _, _ = select.select([process.stdout], [], [], 5)
            if readable and process.stdout.readline().strip() == "drag-end":
                return
        self.fail("the drag never started")

    def drop_refused(self, source, to, proc):
        """Drops onto the page until the shell refuses the drop (GTK loses a drop
        now and then, more often on a loaded machine)."""
        for _ in range(3):
            before = len([line for line in support_log(proc) if "navigation-refused" in line])
            self.drag(source, to)
            try:
                return self.wait_log(proc, r"navigation-refused.*dropped", count=before + 1,
                                     timeout=5)
            except AssertionError:
                continue
        self.fail("no drop was refused in three drags")

    @staticmethod
    def _dropped(server, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if server.events("dropped"):
                return True
            time.sleep(0.2)
        return False

    def play_drag(self, source_window, to):
        x, y, w, h = self.display.geometry(source_window)
        run = self.display.run
        run("xdotool", "mousemove", str(x + w // 2), str(y + h // 2))
        time.sleep(0.3)
        run("xdotool", "mousedown", "1")
        # In steps, as a hand moves: GTK starts the drag past its threshold.
        steps = 8
        for i in range(1, steps + 1):
            run("xdotool", "mousemove", str(x + w // 2 + (to[0] - x - w // 2) * i // steps),
                str(y + h // 2 + (to[1] - y - h // 2) * i // steps))
            time.sleep(0.15)
        # A little longer over the target: the page answers each move before a
        # drop is taken there.
        for dx in (4, -4, 4, -4, 4, -4, 0):
            run("xdotool", "mousemove", str(to[0] + dx), str(to[1]))
            time.sleep(0.2)
        run("xdotool", "mouseup", "1")

    def page_points(self, main):
        """Screen points in the page's drop area and outside it (reach.html)."""
        x, y, w, h = self.display.geometry(main)
        return (x + w // 4, y + 300), (x + w * 3 // 4, y + 300)

    def lax_point(self, main):
        """A screen point in the drop area that leaves the drop's default alone."""
        x, y, w, h = self.display.geometry(main)
        return x + w * 3 // 4, y + 175

    # What a drag may carry that would leave or run in the page: a javascript: link
    # that reports to the server and replaces the document, and links to another
    # host written as WebKit rewrites them before loading (scheme in capitals, dot
    # segments, a space). Each as a uri-list, a Netscape URL alone, and text.
    # WebKit takes a drag of an address there (so it comes to a drop, which the
    # shell refuses); one of text or markup alone it declines while it moves, so
    # that its drop never comes: nothing must run either way.
    DANGEROUS = (
        ("script", "javascript:fetch('{origin}/tolls/e2e/ran?{case}');'<p>replaced</p>'"),
        ("capitals", "HTTP://LOCALHOST:{port}/tolls/e2e/main.html?dropped={case}"),
        ("dots", "http://localhost:{port}/x/../tolls/e2e/main.html?dropped={case}"),
        ("space", "http://localhost:{port}/tolls/e2e/main.html?dropped={case} x"),
    )
    KINDS = ("uri", "netscape", "text")
    DECLINED = ("text", "html", "mozurl")

    def assertNothingDroppedRuns(self, server, proc, to, win, extra=()):
        """Drops each dangerous address of each kind onto the screen point (where win's
        page takes no drop): each drop that comes is refused at once with one line,
        nothing is fetched or run, and the page stays."""
        cases = [(kind, name, address) for name, address in self.DANGEROUS
                 for kind in self.KINDS] + list(extra)
        for kind, name, address in cases:
            case = f"{win}-{kind}-{name}"
            with self.subTest(case=case):
                text = address.format(origin=server.origin, port=server.origin.rsplit(":", 1)[1],
                                      case=case)
                source = self.start_drag_source(text, f"drag-{case}", kinds=kind)
                if kind in self.DECLINED:
                    self.drag(source, to)
                    lines = [line for line in support_log(proc) if "navigation-refused" in line]
                else:
                    lines = self.drop_refused(source, to, proc)
                self.stop_drag_source(source[0])
                time.sleep(0.5)  # what a drop would start has started
                self.assertFalse([r["path"] for r in server.records if case in r["path"]],
                                 "what was dropped was fetched or ran")
                self.assertPagesStay(server, win)
                # One line per drop.
                time.sleep(0.5)
                self.assertEqual(len([line for line in support_log(proc)
                                      if "navigation-refused" in line]), len(lines), case)

    def assertPagesStay(self, server, win):
        """The window's page still runs the same document."""
        pongs = len([e for e in server.events("pong") if e.get("win") == win])
        server.send(win, "ping")
        answers = wait_until(
            lambda: [e for e in server.events("pong") if e.get("win") == win][pongs:] or None,
            10, interval=0.2, what=f"{win}'s page to answer")
        self.assertIn("/tolls/e2e/", answers[0]["value"])
        self.assertEqual(len([e for e in server.events("loaded") if e.get("win") == win]), 1,
                         f"{win}'s page was loaded again or left")

    def assertPageStays(self, server, proc):
        """The page still runs the same document (it answers, and never loaded again)."""
        server.send("main", "ping")
        href = server.wait_event("pong", 10)["value"]
        self.assertTrue(href.endswith(HOME), href)
        self.assertEqual(len(server.events("loaded")), 1, "the page was loaded again or left")

    def test_a_file_dropped_outside_the_pages_drop_area_does_nothing(self):
        server, proc, main = self.shell_on_page()
        scan = self.tmp / "idcard-scan.txt"
        scan.write_text("scan\n")
        area, elsewhere = self.page_points(main)
        source = self.start_drag_source(scan.as_uri(), "drag-file")

        self.drop_refused(source, elsewhere, proc)
        self.screenshot("file-dropped-elsewhere")
        self.assertPageStays(server, proc)

        # The page's own drop area still takes the drop: its handler runs, and no
        # navigation is refused for it. (What the page can read of an outside file
        # is WebKitGTK's to say: for this test's drag source it gives neither
        # dataTransfer.files nor the address, in a plain WebKitGTK view too.)
        refused_before = len([line for line in support_log(proc) if "navigation-refused" in line])
        for _ in range(3):  # a drop may be lost as above
            self.drag(source, area)
            if self._dropped(server):
                break
        self.assertTrue(server.events("dropped"), "the page's drop area got no drop")
        self.assertPageStays(server, proc)
        refused = [line for line in support_log(proc) if "navigation-refused" in line]
        self.assertEqual(len(refused), refused_before, refused)
        self.assertFalse([line for line in support_log(proc) if "hostname" in line or
                          "idcard" in line], "the log names no dropped file")

    def test_a_dropped_link_is_not_followed(self):
        server, proc, main = self.shell_on_page()
        _, elsewhere = self.page_points(main)
        link = server.origin + "/tolls/e2e/main.html?dropped=1"
        source = self.start_drag_source(link, "drag-link")

        self.drop_refused(source, elsewhere, proc)
        self.assertPageStays(server, proc)
        self.assertFalse([r for r in server.records if "dropped=1" in r["path"]],
                         "the dropped link was fetched")

    def test_no_dropped_link_of_any_kind_runs_or_leaves_the_page(self):
        server, proc, main = self.shell_on_page()
        area, elsewhere = self.page_points(main)
        # Markup and a Mozilla URL too, with the script.
        script = self.DANGEROUS[0][1]
        self.assertNothingDroppedRuns(server, proc, elsewhere, "main",
                                      extra=[("html", "script", script),
                                             ("mozurl", "script", script)])
        self.screenshot("links-dropped-elsewhere")

        # The page's drop areas still get their drops, that of a script too, and
        # nothing of it runs or is refused, also where the page's drop handler left
        # the default alone.
        refused_before = len([line for line in support_log(proc) if "navigation-refused" in line])
        for point, area_id in ((area, "drop"), (self.lax_point(main), "lax")):
            with self.subTest(area=area_id):
                case = f"zone-{area_id}"
                source = self.start_drag_source(
                    script.format(origin=server.origin, case=case), f"drag-{case}")
                for _ in range(3):  # a drop may be lost as above
                    self.drag(source, point)
                    if [e for e in server.events("dropped") if e["value"]["area"] == area_id]:
                        break
                self.stop_drag_source(source[0])
                dropped = [e for e in server.events("dropped") if e["value"]["area"] == area_id]
                self.assertTrue(dropped, f"the page's drop area {area_id} got no drop")
                self.assertIn("javascript:", dropped[0]["value"]["uris"])
                time.sleep(1)
                self.assertFalse([r["path"] for r in server.records if case in r["path"]],
                                 "the script dropped onto the page's drop area ran")
                self.assertPagesStay(server, "main")
        refused = [line for line in support_log(proc) if "navigation-refused" in line]
        self.assertEqual(len(refused), refused_before, refused)

    def test_a_page_cannot_pass_for_a_drop_area_with_events_of_its_own(self):
        server, proc, main = self.shell_on_page()
        _, elsewhere = self.page_points(main)
        server.send("main", "spoofDropZone")
        server.wait_event("spoofing", 10)
        script = self.DANGEROUS[0][1]
        source = self.start_drag_source(script.format(origin=server.origin, case="spoofed"),
                                        "drag-spoofed", kinds="uri")
        self.drop_refused(source, elsewhere, proc)
        self.stop_drag_source(source[0])
        time.sleep(1)
        self.assertFalse([r["path"] for r in server.records if "spoofed" in r["path"]],
                         "the dropped script ran where the page only made up its dragover")
        self.assertPagesStay(server, "main")

    def test_no_dropped_link_runs_or_leaves_a_child_window(self):
        server = self.start_server(home=HOME)
        _, proc = self.shell_on(server)
        self.wait_ready(server)
        self.wait_page_shown(self.main_window(proc))
        child = self.open_child(server, proc, "dropchild", "拖放子窗口",
                                m=0, bt="1", w=50, h=50)
        x, y, w, h = self.display.geometry(child)
        self.assertNothingDroppedRuns(server, proc, (x + w // 4, y + h // 2), "dropchild")
        self.assertPagesStay(server, "main")

    def test_drops_onto_a_frame_of_another_site(self):
        server, proc, main = self.shell_on_page()
        port = server.origin.rsplit(":", 1)[1]
        # reach.html again, from another origin, in the right half from y 300 (pages.css).
        server.send("main", "frame", url=f"http://localhost:{port}{HOME}?win=framed")
        server.wait_event("loaded", 20, win="framed")
        time.sleep(0.5)
        x, y, w, h = self.display.geometry(main)
        left, top = x + w // 2, y + 300
        script = self.DANGEROUS[0][1]

        def nothing_ran(case):
            time.sleep(1)
            self.assertFalse([r["path"] for r in server.records if case in r["path"]],
                             "what was dropped onto the frame ran")
            self.assertPagesStay(server, "main")
            self.assertEqual(len([e for e in server.events("loaded")
                                  if e.get("win") == "framed"]), 1, "the frame was left")

        # Where the frame takes no drop: refused.
        source = self.start_drag_source(script.format(origin=server.origin, case="frame-none"),
                                        "drag-frame-none", kinds="uri")
        self.drop_refused(source, (left + w * 3 // 8, top + 50), proc)
        self.stop_drag_source(source[0])
        nothing_ran("frame-none")

        # The frame's own drop areas get their drops, and nothing more happens.
        refused_before = len([line for line in support_log(proc) if "navigation-refused" in line])
        for point, area_id in (((left + w // 8, top + 200), "drop"),
                               ((left + w * 3 // 8, top + 175), "lax")):
            with self.subTest(area=area_id):
                case = f"frame-{area_id}"
                source = self.start_drag_source(
                    script.format(origin=server.origin, case=case), f"drag-{case}")
                framed = lambda: [e for e in server.events("dropped")  # noqa: E731
                                  if e.get("win") == "framed" and e["value"]["area"] == area_id]
                for _ in range(3):  # a drop may be lost as above
                    self.drag(source, point)
                    if framed():
                        break
                self.stop_drag_source(source[0])
                self.assertTrue(framed(), f"the frame's drop area {area_id} got no drop")
                nothing_ran(case)
        refused = [line for line in support_log(proc) if "navigation-refused" in line]
        self.assertEqual(len(refused), refused_before, refused)

    def test_a_page_cannot_go_to_a_file(self):
        server = self.start_server(home=HOME)
        _, proc = self.shell_on(server)
        self.wait_ready(server)
        server.send("main", "navigate", url="file:///etc/hostname")
        time.sleep(2)
        self.assertPageStays(server, proc)
        # A link the page follows still goes, as ever.
        server.send("main", "navigate", url="/tolls/e2e/main.html?next=1")
        server.wait_event("loaded", 20, win="main")
        wait_until(lambda: len(server.events("loaded")) == 2, 20, what="the next page")
