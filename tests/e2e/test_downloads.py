"""Downloads: only the server's own documents save files, into the user's download
folder, never over a file of the operator's, within the size limit, and the operator
is told where each one went or that it failed. The page stays as it was."""

import os
import stat
import unittest

from shellharness import SCREEN, ShellTestCase, wait_until

DONE = "文件已下载："
FAILED = "文件下载失败："
# A limit the tests can pass quickly (the real one is 256 MiB); the knob only shortens it.
TEST_LIMIT = 64 * 1024


class DownloadTest(ShellTestCase):

    def start_shell(self):
        self.server = self.start_server()
        self.folder = self.tmp / "downloads" / "mine"  # missing: the shell makes it
        copy = self.make_copy()
        copy.write_settings(self.server.origin + "/tolls", selector=4)
        self.proc = copy.start(self.display, accessible=True, env={
            "XDG_DOWNLOAD_DIR": str(self.folder),
            "STATION_SHELL_TEST_DOWNLOAD_LIMIT_BYTES": str(TEST_LIMIT)})
        self.wait_ready(self.server)
        self.main = self.main_window(self.proc)
        self.wait_page_shown(self.main)

    def attachment(self, server, name, size=1000, **extra):
        query = "&".join(f"{k}={v}" for k, v in dict(name=name, size=size, **extra).items())
        return f"{server.origin}/tolls/e2e/attachment?{query}"

    def files(self):
        return sorted(os.listdir(self.folder)) if self.folder.exists() else []

    def message_boxes(self, others=()):
        """The shell's small windows (its message boxes), but for the others given."""
        return [w for w in self.display.windows(pid=self.proc.pid)
                if self.display.geometry(w)[2] < SCREEN[0] // 2 and w not in others]

    def dismiss_box(self, others=()):
        box = wait_until(lambda: (self.message_boxes(others) or [None])[0], 10,
                         what="the message box window")
        self.display.activate(box)
        self.display.key("Return")
        wait_until(lambda: not self.message_boxes(others), 10, what="the message box to close")

    def assert_page_still_there(self, window="main"):
        """The page that started the download still runs (no offline or error page)."""
        self.server.send(window, "ping")
        self.assertEqual("/tolls/e2e/main.html" if window == "main" else "/tolls/e2e/child.html",
                         self.server.wait_event("pong", 20, win=window)["value"])

    def test_an_attachment_of_the_server_lands_and_the_operator_is_told(self):
        self.start_shell()
        self.server.send("main", "navigate", url=self.attachment(self.server, "月报表.xlsx", 5000))
        box = self.wait_message_box(self.proc, DONE + "月报表.xlsx", prefix=True)
        self.assertIn(f"保存在：{self.folder}", " ".join(box["texts"]))
        self.settled_screenshot("operator-told")
        self.assertEqual(["月报表.xlsx"], self.files())
        self.assertEqual(5000, (self.folder / "月报表.xlsx").stat().st_size)
        self.assertEqual(0o700, stat.S_IMODE(self.folder.stat().st_mode))
        self.dismiss_box()
        self.assert_page_still_there()
        lines = self.wait_log(self.proc, "^download-finished: main window, 月报表.xlsx, 5000 bytes")
        self.assertTrue(lines)
        started = self.wait_log(self.proc, "^download-started: main window")
        self.assertNotIn(str(self.server.port), " ".join(started + lines),
                         "the log never shows the server's address")

    def test_an_existing_file_stays_and_the_new_one_takes_the_next_name(self):
        self.start_shell()
        self.folder.mkdir(parents=True)
        (self.folder / "report.xlsx").write_bytes(b"the operator's own")
        for expected in ("report (2).xlsx", "report (3).xlsx"):
            self.server.send("main", "navigate", url=self.attachment(self.server, "report.xlsx"))
            self.wait_message_box(self.proc, DONE + expected, prefix=True)
            self.dismiss_box()
        self.assertEqual(b"the operator's own", (self.folder / "report.xlsx").read_bytes())
        self.assertEqual(["report (2).xlsx", "report (3).xlsx", "report.xlsx"], self.files())
        self.assertEqual(1000, (self.folder / "report (3).xlsx").stat().st_size)

    def test_a_report_made_in_the_page_is_saved(self):
        self.start_shell()
        self.server.send("main", "saveBlob", name="../../收费明细.csv", text="车牌,金额\n苏A1,280\n")
        self.wait_message_box(self.proc, DONE, prefix=True)
        self.assertEqual(["收费明细.csv"], self.files())
        self.assertEqual("车牌,金额\n苏A1,280\n", (self.folder / "收费明细.csv").read_text())
        self.dismiss_box()
        self.assert_page_still_there()

    def test_a_frame_of_another_site_writes_nothing(self):
        self.start_shell()
        other = self.start_server()  # 127.0.0.1 on another port: another origin
        self.server.send("main", "frame", url=self.attachment(other, "foreign.xlsx"))
        other.wait_request("/e2e/attachment")
        self.wait_log(self.proc, "^download-refused: main window, a frame of another site")
        # The server's own frame may, so a refusal is about the site, not frames.
        self.server.send("main", "frame", url=self.attachment(self.server, "own.xlsx"))
        self.wait_message_box(self.proc, DONE + "own.xlsx", prefix=True)
        self.assertEqual(["own.xlsx"], self.files())
        self.dismiss_box()
        self.assert_page_still_there()

    def test_an_oversized_download_leaves_nothing_and_the_operator_is_told(self):
        self.start_shell()
        cases = [("announced.xlsx", {}), ("streamed.xlsx", {"chunked": 1})]
        for name, extra in cases:
            with self.subTest(name):
                url = self.attachment(self.server, name, TEST_LIMIT * 16, **extra)
                self.server.send("main", "navigate", url=url)
                box = self.wait_message_box(self.proc, FAILED + name, prefix=True)
                self.assertIn("64 KB", " ".join(box["texts"]))
                if not extra:
                    self.settled_screenshot("too-large")
                self.dismiss_box()
                self.assertEqual([], self.files(), "no file and no part file stays")
                self.wait_log(self.proc, f"^download-failed: main window, {name}, larger than")
        self.assert_page_still_there()

    def test_a_child_window_downloads_under_the_same_rules(self):
        self.start_shell()
        child = self.open_child(self.server, self.proc, "c1", "明细窗口", w=60, h=40)
        self.server.send("c1", "navigate", url=self.attachment(self.server, "明细.xlsx"))
        self.wait_message_box(self.proc, DONE + "明细.xlsx", prefix=True)
        self.dismiss_box(others=[child])
        self.assertEqual(["明细.xlsx"], self.files())
        self.assert_page_still_there("c1")
        self.wait_log(self.proc, "^download-finished: child window 2, 明细.xlsx")


if __name__ == "__main__":
    unittest.main()
