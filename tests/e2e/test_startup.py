"""Start-up and shut-down of the real shell: the first page, the splash panel, the
window frame's colours, the offline page, the single-copy guard, a damaged
installation, what another user planted in the program folder and closing with
the page's iClose()."""

import os
import subprocess
import time
import unittest
from pathlib import Path

from shellharness import (ASSETS_DIR, MAIN_PAGE_COLOR, RUNTIME_MODULE, SCREEN, SETTINGS_FILE,
                          USER_AGENT, ShellTestCase, close_color, free_port, hex_color,
                          support_log, wait_until, web_processes)

BORDER, BAR_TOP, BAR_HEIGHT, BUTTON_WIDTH = 5, 3, 38, 48
WIDTH, HEIGHT = SCREEN
# Away from the splash caption (centred) and from the page's own text (top left).
PROBE = (WIDTH // 4, HEIGHT * 3 // 4)
OTHER_USER = 65534  # nobody: another user of the desk
OFFLINE_STRIP = hex_color("#58f")  # the offline page's strip when titlebar.BgColor is not set


def strip_left(buttons, right=WIDTH):
    return right - BORDER - (2 + buttons * BUTTON_WIDTH)


def cell_center(index_from_right, right=WIDTH, top=0):
    """Centre of a title-bar cell of a maximised main window (0 = close)."""
    x = right - BORDER - BUTTON_WIDTH * index_from_right - BUTTON_WIDTH // 2
    return x, top + BAR_TOP + BAR_HEIGHT // 2


class StartupTest(ShellTestCase):

    def test_page_loads_with_the_shell_user_agent_and_local_assets(self):
        server = self.start_server()
        self.shell_on(server)
        loaded = server.wait_event("loaded", 40, win="main")
        self.wait_ready(server)

        shell_requests = [r for r in server.records if r["path"].startswith("/tolls")]
        self.assertTrue(any(r["path"] == "/tolls" for r in shell_requests),
                        "the shell did not ask for the server address itself")
        self.assertEqual({USER_AGENT}, {r["ua"] for r in shell_requests},
                         "every request of the shell carries exactly its user agent")
        self.assertEqual(USER_AGENT, loaded["value"]["ua"], "navigator.userAgent in the page")
        self.assertEqual(128, loaded["value"]["logo"],
                         "https://local.assets/logo.png comes from the Crashpresd folder")

    def test_assets_another_user_could_add_to_are_not_served(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        (copy.folder / ASSETS_DIR).chmod(0o777)
        copy.start(self.display)
        loaded = server.wait_event("loaded", 40, win="main")
        self.assertNotEqual(128, loaded["value"]["logo"], "the logo came from Crashpresd")
        self.assertTrue(any(line.startswith("local-assets-untrusted: ")
                            for line in support_log(copy.processes[0])))

    def test_splash_covers_the_page_for_the_configured_wait(self):
        server = self.start_server()
        splash = hex_color("#1e5aa0")
        self.shell_on(server, flash={"bgColor": "#1e5aa0", "wait": 5000})
        server.wait_event("loaded", 40, win="main")
        time.sleep(1.5)
        shot = self.screenshot("splash-during-wait")
        self.assertColor(shot, *PROBE, splash, "(splash panel while flash.wait runs)")

        def page_shown():
            return close_color(self.display.screenshot().pixel(*PROBE), MAIN_PAGE_COLOR)
        wait_until(page_shown, 20, interval=0.5, what="the splash panel to hide")
        self.screenshot("page-after-wait")

    def test_frame_colours_and_hover(self):
        server = self.start_server()
        border, strip = hex_color("#a03c78"), hex_color("#1f6f8b")
        self.shell_on(server, form={"bgColor": "#a03c78"}, titlebar={"BgColor": "#1f6f8b"})
        self.wait_ready(server)
        wait_until(lambda: close_color(self.display.screenshot().pixel(*PROBE), MAIN_PAGE_COLOR),
                   15, interval=0.5, what="the page to show")
        shot = self.screenshot("frame")

        self.assertColor(shot, 2, HEIGHT // 2, border, "(left border)")
        self.assertColor(shot, WIDTH - 3, HEIGHT // 2, border, "(right border)")
        self.assertColor(shot, WIDTH // 2, HEIGHT - 3, border, "(bottom border)")
        self.assertColor(shot, WIDTH - 30, 1, border, "(above the strip: barTop 3)")
        left = strip_left(3)
        self.assertColor(shot, left + 1, BAR_TOP + 20, strip, "(strip margin)")
        self.assertColor(shot, WIDTH - BORDER - BUTTON_WIDTH + 3, BAR_TOP + 3, strip,
                         "(close cell background)")
        self.assertFalse(close_color(shot.pixel(left - 3, BAR_TOP + 20), strip),
                         "the strip holds exactly three cells")
        self.assertColor(shot, WIDTH - BORDER - 1, BAR_TOP + 20, strip, "(the strip's right end)")
        self.assertColor(shot, WIDTH - BORDER, BAR_TOP + 20, border,
                         "(the strip ends bgBorder short of the right edge)")

        for index, hover, label in ((0, "#D20103", "close"), (2, "#32635A", "minimise")):
            with self.subTest(hover=label):
                x, y = cell_center(index)
                self.display.move_mouse(x, y)
                corner = (x - BUTTON_WIDTH // 2 + 3, BAR_TOP + 3)
                wait_until(lambda: close_color(self.display.screenshot().pixel(*corner),
                                               hex_color(hover)),
                           5, what=f"the {label} cell's hover colour")
                self.screenshot(f"hover-{label}")
                self.display.move_mouse(WIDTH // 2, HEIGHT - 60)
                wait_until(lambda: close_color(self.display.screenshot().pixel(*corner), strip),
                           5, what=f"the {label} cell to take the strip colour again")


class OfflineTest(ShellTestCase):

    def assert_offline_page(self, label):
        def offline_shown():
            return close_color(self.display.screenshot().pixel(100, BORDER + 20), OFFLINE_STRIP)
        wait_until(offline_shown, 30, interval=0.5, what="the offline page's #58f strip")
        shot = self.screenshot(label)
        self.assertColor(shot, *PROBE, (255, 255, 255), "(offline page background)")

    def test_unreachable_server_gives_the_offline_page_and_retry_loads_the_app(self):
        port = free_port()
        copy = self.make_copy()
        copy.write_settings(f"http://127.0.0.1:{port}/tolls", selector=4)
        proc = copy.start(self.display)
        self.assert_offline_page("offline")

        server = self.start_server(port=port)
        # The retry button is the page's only control: focus the page, then press it.
        self.display.activate(self.main_window(proc))
        self.display.click(WIDTH // 2, HEIGHT - 80)
        self.display.key("Tab", "Return")
        server.wait_request(r"^/tolls$", 20)
        self.wait_ready(server)
        wait_until(lambda: close_color(self.display.screenshot().pixel(*PROBE), MAIN_PAGE_COLOR),
                   15, interval=0.5, what="the application page after retrying")
        self.screenshot("after-retry")

    def test_http_error_on_the_main_page_gives_the_offline_page(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls/e2e/missing.html", selector=4)
        copy.start(self.display)
        server.wait_request(r"^/tolls/e2e/missing\.html$", 30)
        self.assert_offline_page("offline-404")


class GuardTest(ShellTestCase):

    def dismiss_message_box(self, proc, label, text):
        box = self.new_window(proc, known=[])
        self.wait_message_box(proc, text)
        self.screenshot(label)
        x, y, w, h = self.display.geometry(box)
        self.assertLess(w, WIDTH // 2, "a plain message box, not a browser window")
        self.display.activate(box)
        self.display.key("Return")
        return self.wait_exit(proc, 15)

    def test_second_copy_from_the_same_folder(self):
        for only_one, blocked in (("yes", True), ("no", False)):
            with self.subTest(onlyOne=only_one):
                server = self.start_server()
                copy = self.make_copy(f"program-{only_one}")
                copy.write_settings(server.origin + "/tolls", selector=4,
                                    sys={"onlyOne": only_one})
                first = copy.start(self.display, "first")
                self.wait_ready(server)
                second = copy.start(self.display, "second", accessible=True)
                if blocked:
                    self.assertEqual(0, self.dismiss_message_box(second, "only-one", "只能运行一个程序"))
                    self.assertIsNone(first.poll(), "the first copy keeps running")
                    self.assertEqual(1, len(server.events("ready")),
                                     "the second copy loaded no page")
                else:
                    wait_until(lambda: len(server.events("ready")) == 2, 40,
                               what="both copies to load the page")
                copy.stop_all()
                server.stop()

    def test_a_second_launch_brings_the_minimised_copy_back(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4, sys={"onlyOne": "yes"})
        first = copy.start(self.display, "first")
        self.wait_ready(server)
        main = self.main_window(first)
        child = self.open_child(server, first, "c1", "Family", m=0, w=40, h=40)
        server.send("main", "post", msg={"do": "Min"})  # the child goes down with it
        wait_until(lambda: self.display.iconic(main) and self.display.iconic(child), 10,
                   what="the shell to minimise")

        second = copy.start(self.display, "second", accessible=True)
        self.assertEqual(0, self.dismiss_message_box(second, "only-one", "只能运行一个程序"))
        wait_until(lambda: not self.display.iconic(main) and self.viewable(main)
                   and self.active_window() == main, 10,
                   what="the running main window to be up and active")
        self.assertFalse(self.display.iconic(child), "its child window came back with it")
        self.assertIn("running-copy-shown", self.support_lines(second))
        self.screenshot("brought-back")
        self.assertIsNone(first.poll(), "the first copy keeps running")

    def viewable(self, window):
        return "IsViewable" in self.display.run("xwininfo", "-id", str(window), check=False)

    def active_window(self):
        out = self.display.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    @staticmethod
    def support_lines(proc):
        return [line.split(":", 1)[0] for line in support_log(proc)]

    def test_copy_in_another_folder_runs_alongside(self):
        server = self.start_server()
        for name in ("one", "two"):
            copy = self.make_copy(name)
            copy.write_settings(server.origin + "/tolls", selector=4)
            copy.start(self.display, name)
        wait_until(lambda: len(server.events("ready")) == 2, 60,
                   what="both installations to load the page")

    def test_missing_runtime_module_stops_with_a_message(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        (copy.folder / RUNTIME_MODULE).unlink()
        proc = copy.start(self.display, accessible=True)
        self.assertEqual(0, self.dismiss_message_box(proc, "damaged", "文件已被破坏，请重新安装"))
        self.assertEqual([], [r for r in server.records if r["path"].startswith("/tolls")],
                         "no page was requested")

    # A library that says so when anything loads it.
    PLANTED_MODULE = r"""
        #include <stdio.h>
        __attribute__((constructor)) static void planted(void) {
          FILE *marker = fopen(MARKER, "w");
          if (marker) fclose(marker);
        }
        """

    def plant(self, copy, server, marker, library):
        """Settings that point at server and a library that leaves marker (at library,
        relative to the copy), put into the copy's browser data folder as another user
        of the desk could."""
        copy.write_settings(server.origin + "/tolls", selector=4)
        source = self.tmp / "planted.c"
        source.write_text(self.PLANTED_MODULE, encoding="utf-8")
        subprocess.run(["cc", "-shared", "-fPIC", f'-DMARKER="{marker}"', "-o",
                        str(copy.folder / library), str(source)], check=True)
        (copy.folder / library).chmod(0o644)

    def test_what_another_user_could_plant_in_the_program_folder_is_not_taken(self):
        data = RUNTIME_MODULE.parent
        extension = data / "webprocess" / "Planted.so"
        cases = (
            ("writable-by-everyone", False, RUNTIME_MODULE,
             lambda copy: (copy.folder / data).chmod(0o777)),
            ("custom-cache-writable-by-its-group", False, RUNTIME_MODULE,
             lambda copy: (copy.folder / data.parent).chmod(0o775)),
            ("another-users", True, RUNTIME_MODULE,
             lambda copy: os.chown(copy.folder / data, OTHER_USER, OTHER_USER)),
            # Beside the real module: loaded into every web process.
            ("extension-of-another-user", True, extension,
             lambda copy: os.chown(copy.folder / extension, OTHER_USER, OTHER_USER)),
        )
        for name, needs_root, library, loosen in cases:
            with self.subTest(name):
                if needs_root and os.geteuid() != 0:
                    self.skipTest("needs root to make another user's file")
                planted = self.start_server()
                copy = self.make_copy(f"planted-{name}")
                marker = self.tmp / f"planted-{name}-ran"
                self.plant(copy, planted, marker, library)
                loosen(copy)
                proc = copy.start(self.display, name, accessible=True)
                self.assertEqual(0, self.dismiss_message_box(proc, f"planted-{name}",
                                                             "文件已被破坏，请重新安装"))
                self.assertFalse(marker.exists(), "the planted library was loaded")
                self.assertEqual([], planted.records, "the planted settings were read")
                self.assertTrue(any(line.startswith("runtime-module-untrusted: ")
                                    for line in support_log(proc)), support_log(proc))
                planted.stop()

    def test_settings_another_user_could_have_written_are_not_read(self):
        planted = self.start_server()
        copy = self.make_copy()
        copy.write_settings(planted.origin + "/tolls", selector=4)
        (copy.folder / SETTINGS_FILE).chmod(0o666)
        proc = copy.start(self.display)
        # With every default the shell has no address: its offline page.
        self.main_window(proc)
        wait_until(lambda: any(line.startswith("navigation-failed")
                               for line in support_log(proc)), 30,
                   what="the shell to give up on an address of its own")
        self.assertEqual([], planted.records, "the planted settings were read")
        untrusted = [line for line in support_log(proc) if line.startswith("settings-untrusted")]
        self.assertEqual(1, len(untrusted), support_log(proc))
        self.assertIn("WebView2Setting may be written by everyone", untrusted[0])
        self.assertIsNone(proc.poll(), "the shell runs on its defaults")


class HardeningTest(ShellTestCase):
    """What a page, or the renderer behind it, can reach of the desk, and what a
    shift leaves for the next."""

    SECRET = "the desk user's own file"

    def test_the_web_process_cannot_reach_the_users_home(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        planted = copy.home_dir / "planted.txt"
        planted.write_text(self.SECRET, encoding="utf-8")
        proc = copy.start(self.display)
        self.wait_ready(server)

        # What the page may try itself: the browser's rules refuse it already.
        server.send("main", "readFile", url=planted.as_uri())
        tried = server.wait_event("file", 20, win="main")["value"]
        self.assertNotIn(self.SECRET, tried["fetch"])
        self.assertNotIn(self.SECRET, tried["xhr"])

        # What the renderer could read if a page took it over: its own view of the
        # file system (as root sees it through /proc) holds nothing of the home.
        self.assertTrue(Path(f"/proc/{proc.pid}/root{planted}").exists(),
                        "the shell itself sees the file")
        renderers = wait_until(lambda: web_processes(proc.pid), 20, what="a web process")
        for pid in renderers:
            self.assertFalse(Path(f"/proc/{pid}/root{planted}").exists(),
                             f"web process {pid} sees the user's home")
            self.assertNotEqual(os.readlink(f"/proc/{proc.pid}/ns/mnt"),
                                os.readlink(f"/proc/{pid}/ns/mnt"))
        self.wait_log(proc, r"^web-sandbox: on$")

    def test_the_sandbox_off_is_said_once_and_the_shell_runs(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, env={"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"})
        self.wait_ready(server)
        lines = self.wait_log(proc, r"^web-sandbox: ")
        self.assertEqual(["web-sandbox: off: WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set"],
                         lines)

    @staticmethod
    def stored_on_disk(copy):
        """Both stores of the copy's browser data hold the value "operator A" in their
        files (as UTF-16 or Latin-1)."""
        data = copy.folder / "CustomCache" / "WebKit" / "Data"
        files = [p for p in data.rglob("*") if p.is_file()] if data.exists() else []
        forms = ("operator A".encode("utf-16-le"), b"operator A")

        def holds(kind):
            return any(form in p.read_bytes() for p in files if kind in str(p).lower()
                       for form in forms)
        return holds("localstorage") and holds("indexeddb")

    def store_operator(self, server, copy):
        server.send("main", "store", value="operator A")
        server.wait_event("stored", 20, win="main")
        wait_until(lambda: self.stored_on_disk(copy), 30, interval=0.5,
                   what="the page's data on disk")

    def test_what_a_page_stored_is_gone_at_the_next_start(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        first = copy.start(self.display, "first")
        self.wait_ready(server)
        self.store_operator(server, copy)
        server.send("main", "stored")
        self.assertEqual({"localStorage": "operator A", "indexedDB": "operator A"},
                         server.wait_event("found", 20, win="main")["value"])
        copy.stop_all()
        self.assertTrue(first.poll() is not None)

        server.forget()
        copy.start(self.display, "second")
        self.wait_ready(server)
        server.send("main", "stored")
        self.assertEqual({"localStorage": None, "indexedDB": None},
                         server.wait_event("found", 20, win="main")["value"])

    def test_a_second_copy_of_the_folder_leaves_the_running_ones_data(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4, sys={"onlyOne": "no"})
        first = copy.start(self.display, "first")
        self.wait_ready(server)
        self.store_operator(server, copy)

        server.forget()
        second = copy.start(self.display, "second")
        self.wait_ready(server)
        self.assertTrue(self.stored_on_disk(copy), "the first copy's data is still there")
        self.wait_log(second, "^browser-data: another copy of this folder runs")
        self.assertIsNone(first.poll())


class CloseTest(ShellTestCase):

    def test_closing_runs_iClose_then_exits(self):
        ways = {
            "close glyph": lambda server, proc: self.display.click(*cell_center(0)),
            "page close": lambda server, proc: server.send("main", "post", msg={"do": "close"}),
            "window manager": lambda server, proc: (
                self.display.activate(self.main_window(proc)), self.display.key("alt+F4")),
        }
        for way, close in ways.items():
            with self.subTest(way=way):
                server = self.start_server()
                copy, proc = self.shell_on(server, name=way.replace(" ", "-"))
                self.wait_ready(server)
                close(server, proc)
                self.assertEqual(0, self.wait_exit(proc, 20), "exit code")
                self.assertEqual(1, len(server.events("iClose")),
                                 "iClose() ran in the page before the process ended")
                copy.stop_all()
                server.stop()

    def test_child_windows_go_with_the_main_window(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        server.send("main", "post", msg={"do": "url", "url": {
            "u": "/e2e/child.html?win=c1", "w": 50, "h": 40, "m": 0, "bt": "1", "t": "随主窗口关闭"}})
        self.wait_ready(server, "c1")
        # Looked for while the process still runs: the child is on screen by its
        # title, so that its absence after the close says something.
        wait_until(lambda: self.display.windows(pid=proc.pid, name="随主窗口关闭"), 10,
                   what="the child window on screen under its title")
        self.display.click(*cell_center(0))
        self.assertEqual(0, self.wait_exit(proc, 20))
        self.assertEqual([], self.display.windows(name="随主窗口关闭"))


if __name__ == "__main__":
    unittest.main()
