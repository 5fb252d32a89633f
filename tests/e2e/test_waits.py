"""Nothing the shell waits on freezes the desk for good: a page whose script never
returns is ended after a grace period and loads again (never while it waits in the
shell's dialog), and a server that takes the connection and never answers gives the
offline page (a child its error page) after the navigation's limit, while a slow server
that has answered is left alone.

The shell's limits are shortened for these tests through the environment variables it
reads for that purpose only (10 s and 30 s in use)."""

import time
import unittest

from shellharness import (CHILD_PAGE_COLOR, ShellTestCase, close_color, hex_color, support_log,
                          wait_until)

BORDER, BAR_TOP, BAR_HEIGHT, BUTTON_WIDTH = 5, 3, 38, 48
OFFLINE_STRIP = hex_color("#58f")
CHILD_ERROR_PAGE = hex_color("#fff3e0")
MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
GRACE_S = 4
LIMIT_S = 4
SHORT_LIMITS = {"STATION_SHELL_TEST_HANG_GRACE_MS": str(GRACE_S * 1000),
                "STATION_SHELL_TEST_ANSWER_LIMIT_MS": str(LIMIT_S * 1000)}


class WaitsTest(ShellTestCase):

    def start_shell(self, server):
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, env=SHORT_LIMITS)
        self.wait_ready(server)
        main = self.main_window(proc)
        self.wait_page_shown(main)
        return proc, main

    def glyph(self, window, index_from_right):
        x, y, w, _ = self.display.geometry(window)
        return (x + w - BORDER - BUTTON_WIDTH * index_from_right - BUTTON_WIDTH // 2,
                y + BAR_TOP + BAR_HEIGHT // 2)

    def hang(self, server, window, win="main"):
        """Makes the page of window loop for ever, then types into it: WebKit finds a
        process that does not answer only when it sends it something (a key, the
        wheel, a load; a click is not enough)."""
        server.send(win, "hang")
        server.wait_event("hanging", 15, win=win)
        x, y, w, h = self.display.geometry(window)
        self.display.click(x + w // 2, y + h // 2)
        self.display.key("space")

    def offline_shown(self):
        return close_color(self.display.screenshot().pixel(100, BORDER + 20), OFFLINE_STRIP)

    def test_a_page_that_never_answers_is_ended_and_loads_again(self):
        server = self.start_server()
        proc, main = self.start_shell(server)
        server.forget()
        self.hang(server, main)
        self.wait_log(proc, r"^web-process-not-responding: main window$", timeout=20)
        # The window itself still obeys meanwhile: its title strip's restore glyph.
        self.display.click(*self.glyph(main, 1))
        wait_until(lambda: not MAXIMISED & self.display.wm_states(main), 5,
                   what="the restore glyph to work while the page hangs")
        self.screenshot("restored-during-the-hang")

        ended = self.wait_log(proc, r"^web-process-not-responding: main window, ended after \d+ s$",
                              timeout=20)
        self.assertRegex(ended[0], rf"ended after ({GRACE_S}|{GRACE_S + 1}) s$")
        self.wait_log(proc, r"^web-process-ended: main window, reason 2, home loaded again$")
        self.wait_ready(server)  # home again, behind the splash
        self.wait_page_shown(main)
        self.screenshot("home-after-the-hang")
        self.assertIsNone(proc.poll())

    def test_a_page_that_never_answers_is_found_without_a_key(self):
        """WebKit asks the process only when it sends it a key, the wheel or a load;
        the shell asks it by itself, so a desk where the user only clicks, or does
        nothing, is recovered too."""
        server = self.start_server()
        proc, main = self.start_shell(server)

        def click_on_page():
            x, y, w, h = self.display.geometry(main)
            self.display.click(x + w // 2, y + h // 2)

        for count, (what, user_input) in enumerate(
                [("a click", click_on_page), ("no input", lambda: None)], start=1):
            with self.subTest(what):
                server.forget()
                server.send("main", "hang")
                server.wait_event("hanging", 15, win="main")
                user_input()
                self.wait_log(proc, r"^web-process-not-responding: main window$", count,
                              timeout=20)
                self.wait_log(proc, r"^web-process-not-responding: main window, ended after "
                                    r"\d+ s$", count, timeout=20)
                self.wait_log(proc, r"^web-process-ended: main window, reason 2, home loaded "
                                    r"again$", count)
                self.wait_ready(server)
                self.wait_page_shown(main)
        self.assertIsNone(proc.poll())

    def test_the_close_glyph_closes_the_window_of_a_page_that_never_answers(self):
        server = self.start_server()
        proc, main = self.start_shell(server)
        self.hang(server, main)
        self.wait_log(proc, r"^web-process-not-responding: main window$", timeout=20)
        self.display.click(*self.glyph(main, 0))
        self.assertEqual(0, self.wait_exit(proc, 15))

    def test_a_page_in_the_shells_dialog_longer_than_the_grace_is_not_ended(self):
        server = self.start_server()
        proc, main = self.start_shell(server)
        known = self.display.windows(pid=proc.pid)
        server.forget()
        server.send("main", "alert", text="请核对金额")
        dialog = self.new_window(proc, known)
        x, y, w, h = self.display.geometry(main)
        wheel_on_page = ("xdotool", "mousemove", "--sync", str(x + 40), str(y + h - 40),
                         "click", "5")
        self.display.run(*wheel_on_page)  # input for the waiting page
        # Nothing to wait for but time: twice the grace period, with input again halfway.
        time.sleep(GRACE_S)
        self.display.run(*wheel_on_page)
        time.sleep(GRACE_S)
        self.display.activate(dialog)
        self.display.key("Return")
        server.wait_event("answer", 15, win="main")
        ended = [line for line in support_log(proc) if "web-process" in line]
        self.assertEqual([], ended, "the waiting page was left alone")
        self.assertEqual([], server.events("ready"), "and was not loaded again")

    def test_a_silent_server_gives_the_offline_page_and_retry_works_once_it_answers(self):
        server = self.start_server()
        proc, main = self.start_shell(server)
        server.silence(r"^/tolls$")
        server.forget()
        server.send("main", "post", msg={"do": "Home"})
        asked = server.wait_request(r"^/tolls$", 15)
        wait_until(self.offline_shown, LIMIT_S + 15, interval=0.3, what="the offline page")
        shown_after = time.time() - asked["time"]
        self.screenshot("offline-after-silence")
        self.wait_log(proc, rf"^navigation-failed: main window, status 7, no answer within "
                            rf"{LIMIT_S} s$")
        self.assertGreater(shown_after, LIMIT_S - 0.5, "not before the limit")

        server.silence(None)
        server.forget()
        self.display.activate(main)
        x, y, w, h = self.display.geometry(main)
        self.display.click(x + w // 2, y + h - 80)
        self.display.key("Tab", "Return")
        server.wait_request(r"^/tolls$", 20)
        self.wait_ready(server)
        self.wait_page_shown(main)
        self.screenshot("after-retry")

    def test_a_slow_server_that_answered_is_not_cut(self):
        server = self.start_server()
        proc, main = self.start_shell(server)
        server.send("main", "navigate", url=f"/tolls/e2e/slow.html?win=slow&delay={LIMIT_S + 3}")
        self.wait_ready(server, "slow", timeout=LIMIT_S + 30)
        failures = [line for line in support_log(proc) if "navigation-failed" in line]
        self.assertEqual([], failures)
        self.assertFalse(self.offline_shown())

    def test_a_childs_navigation_to_a_silent_server_shows_its_error_page(self):
        server = self.start_server()
        proc, main = self.start_shell(server)
        child = self.open_child(server, proc, "c1", "收费明细", w=60, h=40)
        self.wait_page_shown(child, CHILD_PAGE_COLOR)
        server.silence(r"^/tolls/e2e/silent\.html")
        server.send("c1", "navigate", url="/tolls/e2e/silent.html?win=c1")
        server.wait_request(r"^/tolls/e2e/silent\.html", 15)
        self.wait_page_shown(child, CHILD_ERROR_PAGE, timeout=LIMIT_S + 15)
        self.screenshot("child-error-page-after-silence")
        self.wait_log(proc, r"^navigation-failed: child window \d+, status 7, no answer within")
        self.wait_page_shown(main)  # no offline page in the main window


if __name__ == "__main__":
    unittest.main()
