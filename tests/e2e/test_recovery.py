"""A whole shift at the desk: a web process that dies (the pages load again and
the shell goes on), a child page that cannot load, dialogs over the window that
raised them, minimising as a family, and a speech service that never answers."""

import os
import signal
import socket
import time
import unittest

from shellharness import (CHILD_PAGE_COLOR, ShellTestCase, SocketService, close_color, free_port,
                          hex_color, wait_until, web_processes)

BORDER = 5
OFFLINE_STRIP = hex_color("#58f")
CHILD_ERROR_PAGE = hex_color("#fff3e0")  # the background of a child's error page
MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
# The shell gives up on the server address after this many ends of its web process
# within this many seconds.
ENDS_BEFORE_OFFLINE, END_WINDOW = 3, 60
SPEECH_NO_ANSWER = "语音服务没有应答"


class RecoveryTest(ShellTestCase):

    def kill_web_processes(self, proc):
        """Kills the shell's web processes and waits until they are gone; returns when
        (time.monotonic()) the last of them was killed."""
        victims = wait_until(lambda: web_processes(proc.pid), 20, what="a web process")
        for victim in victims:
            try:
                os.kill(victim, signal.SIGKILL)
            except ProcessLookupError:
                pass
        killed_at = time.monotonic()
        wait_until(lambda: not set(victims) & set(web_processes(proc.pid)), 10,
                   what="the web processes to end")
        return killed_at

    def test_a_killed_web_process_loads_the_pages_again_and_the_shell_goes_on(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        child = self.open_child(server, proc, "c1", "收费明细", w=60, h=40, bt="3")
        self.wait_page_shown(main)

        server.forget()
        self.kill_web_processes(proc)
        # Both pages load again: the main window's from the server address, the
        # child's its own page.
        self.wait_ready(server, "main")
        self.wait_ready(server, "c1")
        self.wait_page_shown(main)
        self.wait_page_shown(child, CHILD_PAGE_COLOR)
        self.screenshot("after-the-web-process-died")
        self.assertIsNone(proc.poll(), "the shell goes on")
        self.assertIn(child, self.display.windows(pid=proc.pid), "the child window stays")

        # The shell still obeys the pages: the child's value reaches the main
        # page's ref(), and the main window toggles on Max.
        server.send("c1", "post", msg={"do": "close", "close": {"ref": 1, "val": {"n": 7}}})
        self.assertEqual({"n": 7}, server.wait_event("ref", 15, win="main")["value"])
        server.send("main", "post", msg={"do": "Max"})
        wait_until(lambda: not MAXIMISED & self.display.wm_states(main), 10,
                   what="the main window to obey Max")

    def test_three_ends_within_a_minute_show_the_offline_page(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        kills = []
        for end in range(1, ENDS_BEFORE_OFFLINE):
            server.forget()
            kills.append(self.kill_web_processes(proc))
            self.wait_log(proc, "^web-process-ended: main window, .*, home loaded again$", end)
            self.wait_ready(server, "main")
        server.forget()
        kills.append(self.kill_web_processes(proc))
        # The test holds only if the kills themselves fell within the window (the shell
        # notes each end a little after its kill, so the last one with some room).
        self.assertLess(kills[-1] - kills[0], END_WINDOW - 5,
                        f"the kills took {kills[-1] - kills[0]:.0f} s: too slow a machine to "
                        f"make {ENDS_BEFORE_OFFLINE} within {END_WINDOW} s")
        self.wait_log(proc, "^web-process-ended: main window, .*, offline page$")
        wait_until(lambda: close_color(self.display.screenshot().pixel(100, BORDER + 20),
                                       OFFLINE_STRIP),
                   30, interval=0.5, what="the offline page's strip")
        self.screenshot("offline-after-three-ends")
        self.assertFalse(server.events("ready"), "the server address is not loaded a third time")
        self.assertIsNone(proc.poll(), "the shell goes on")

    def test_a_child_whose_page_fails_shows_an_error_page(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        child = self.open_child(server, proc, "c1", "收费明细", w=60, h=40)
        self.wait_page_shown(child, CHILD_PAGE_COLOR)
        # Its page goes to an address where nothing answers.
        server.send("c1", "navigate", url=f"http://127.0.0.1:{free_port()}/tolls/next.html")
        self.wait_page_shown(child, CHILD_ERROR_PAGE)
        self.screenshot("child-error-page")
        self.wait_page_shown(main)  # no offline page in the main window

    def test_minimising_the_main_window_takes_the_family_and_restoring_brings_it_back(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        shown = self.open_child(server, proc, "c1", "明细一", w=50, h=30)
        tucked = self.open_child(server, proc, "c2", "明细二", w=40, h=30, bt="3")
        server.send("c2", "post", msg={"do": "Min"})
        wait_until(lambda: self.display.iconic(tucked), 10, what="the second child to minimise")

        server.send("main", "post", msg={"do": "Min"})
        wait_until(lambda: self.display.iconic(main) and self.display.iconic(shown), 10,
                   what="the main window and its child to minimise together")
        self.display.activate(main)
        wait_until(lambda: not self.display.iconic(main), 10, what="the main window to come back")
        wait_until(lambda: not self.display.iconic(shown), 10,
                   what="its child to come back with it")
        self.assertTrue(MAXIMISED <= self.display.wm_states(main), "maximised, as it was")
        self.screenshot("family-restored")
        # The shell brings the family back in one go, before it takes the page's next
        # command: once the window manager has carried that out, it has carried out a
        # restore of the tucked child too, had the shell asked for one.
        server.send("main", "post", msg={"do": "Max"})
        wait_until(lambda: not MAXIMISED & self.display.wm_states(main), 10,
                   what="the main window to obey Max")
        self.assertTrue(self.display.iconic(tucked), "a child minimised on its own stays so")


class DialogOwnerTest(ShellTestCase):

    def stacking(self):
        out = self.display.run("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        return [int(w, 16) for w in out.split("#", 1)[1].replace(",", " ").split()]

    def transient_for(self, window):
        out = self.display.run("xprop", "-id", str(window), "WM_TRANSIENT_FOR", check=False)
        return int(out.rsplit("#", 1)[1].strip(), 16) if "#" in out else None

    def test_a_dialog_opens_over_the_window_whose_page_raised_it(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        child = self.open_child(server, proc, "c1", "收费明细", w=40, h=30)
        # Away from the middle, with room for the dialog around it.
        self.display.run("xdotool", "windowmove", "--sync", str(child), "300", "250")

        cases = [
            # raised by, its window, text
            ("main", main, "主窗口的提示"),
            ("c1", child, "子窗口的提示"),
            ("main", main, "再次主窗口的提示"),
        ]
        for win, owner, text in cases:
            with self.subTest(raised_by=win):
                server.forget()
                known = self.display.windows(pid=proc.pid)
                server.send(win, "alert", text=text)
                dialog = self.new_window(proc, known)
                self.screenshot(f"alert-from-{win}")
                parent = self.transient_for(dialog)
                x, y, w, h = self.display.geometry(dialog)
                order = self.stacking()
                self.display.activate(dialog)
                self.display.key("Return")
                server.wait_event("answer", 15, win=win)
                wait_until(lambda: dialog not in self.display.windows(pid=proc.pid), 10,
                           what="the dialog to hide")

                self.assertEqual(owner, parent, "transient for its window")
                ox, oy, ow, oh = self.display.geometry(owner)
                self.assertAlmostEqual(ox + ow // 2, x + w // 2, delta=8, msg="centred across")
                self.assertAlmostEqual(oy + oh // 2, y + h // 2, delta=8, msg="centred down")
                self.assertGreater(order.index(dialog), order.index(child),
                                   "the dialog is above the child window")


class SpeechNeverBlocksTest(ShellTestCase):

    def silent_service(self):
        """A unix socket that takes connections and never answers; its path."""
        path = str(self.tmp / "silent-speechd.sock")
        service = SocketService(socket.AF_UNIX, path,
                                lambda service, connection: service.keep(connection))
        self.addCleanup(service.stop)
        return path

    def test_a_service_that_never_answers_never_freezes_the_window(self):
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, env={"SPEECHD_ADDRESS": f"unix_socket:{self.silent_service()}"},
                          accessible=True)
        self.wait_ready(server)
        main = self.main_window(proc)

        server.send("main", "post", msg={"do": "Speak", "Speak": {"txt": "请到1号窗口缴费"}})
        server.send("main", "post", msg={"do": "Max"})
        # The speech service holds the first call for many seconds; the window obeys meanwhile.
        wait_until(lambda: not MAXIMISED & self.display.wm_states(main), 5,
                   what="the window to obey Max while the speech service is silent")
        # The silence is reported once the time limit has passed, and the shell goes on.
        self.wait_message_box(proc, SPEECH_NO_ANSWER, timeout=40)
        self.screenshot("speech-no-answer")
        self.assertIsNone(proc.poll())


if __name__ == "__main__":
    unittest.main()
