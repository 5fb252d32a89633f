"""Child browser windows: the "url" command, new-window addresses, and values handed
back to the opener's ref() when a child closes."""

import socket
import unittest

from shellharness import (CHILD_PAGE_COLOR, SCREEN, USER_AGENT, ShellTestCase, close_color,
                          hex_color, utf8_cut, wait_until)

BORDER, BAR_TOP, BUTTON_WIDTH = 5, 3, 48
STRIP = hex_color("#457569")
WINDOW_PORT = 17841  # new-window addresses must begin with the 28-byte server address
TITLE_BYTES = 1024  # the longest window title the shell hands to the desktop


class ChildWindowTest(ShellTestCase):

    def close_child(self, server, win, title, **close):
        server.send(win, "post", msg={"do": "close", "close": close} if close else {"do": "close"})
        wait_until(lambda: not self.display.windows(name=title), 10,
                   what=f"the child window '{title}' to close")

    def count_buttons(self, shot, geometry):
        """How many title-bar cells the child's strip holds, read from its pixels."""
        x, y, w, _ = geometry
        right = x + w - BORDER
        row = y + BAR_TOP + 3
        n = 0
        while close_color(shot.pixel(right - 2 - (n + 1) * BUTTON_WIDTH + 1, row), STRIP):
            n += 1
        return n

    def test_url_opens_a_child_of_the_asked_size_title_and_buttons(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        cases = [
            # win, title, m, bt, w, h, buttons shown
            ("c1", "收费明细", 1, "3", 90, 60, 3),
            ("c2", "明细非模态", 0, "1,0,1", 70, 50, 2),
            ("c3", "仅关闭", 1, "1", 60, 45, 1),
            ("c4", "最大化和关闭", 0, "2", 64, 40, 2),
        ]
        for win, title, modal, buttons, w, h, shown in cases:
            with self.subTest(title=title, m=modal, bt=buttons):
                window = self.open_child(server, proc, win, title, m=modal, bt=buttons, w=w, h=h)
                geometry = self.display.geometry(window)
                self.assertEqual((w * 10, h * 10), geometry[2:], "window size")
                self.assertAlmostEqual(SCREEN[0] // 2, geometry[0] + geometry[2] // 2, delta=8,
                                       msg="centred on the main window")
                request = server.wait_request(rf"^/tolls/e2e/child\.html\?win={win}$")
                self.assertEqual(USER_AGENT, request["ua"])
                self.wait_page_shown(window, CHILD_PAGE_COLOR)
                shot = self.screenshot(f"child-{win}")
                self.assertEqual(shown, self.count_buttons(shot, geometry), "title-bar cells")
                self.close_child(server, win, title)

    def test_close_hands_the_value_to_the_opener(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        value = {"no": "20260316-0081", "amount": 280, "pay": "微信", "items": ["安检", "环检"]}
        cases = [
            # win, close parameters, what ref() receives (None: no call)
            ("r0", {"ref": 0, "val": {"ignored": 1}}, None),
            ("r1", {"ref": 1, "val": value}, value),
            ("r2", {"ref": 1}, {}),
            ("r3", {"ref": True, "val": "'ok'"}, "ok"),
        ]
        for win, close, expected in cases:
            with self.subTest(close=close):
                self.open_child(server, proc, win, f"回传{win}", m=1, bt="1")
                self.close_child(server, win, f"回传{win}", **close)
                if expected is not None:
                    got = server.wait_event("ref", 10, win="main")
                    self.assertEqual(expected, got["value"])
                    self.assertEqual(1, len(server.events("ref")), "one call per close")
                    server.forget()
        self.assertIsNone(proc.poll(), "the shell keeps running")

    def test_child_of_a_child_calls_back_into_its_opener(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        self.open_child(server, proc, "outer", "外层窗口", m=0, bt="1", w=80, h=60)
        server.send("outer", "post", msg={"do": "url", "url": {
            "u": "/e2e/child.html?win=inner", "w": 200, "h": 200, "m": 1, "bt": "1", "t": "内层窗口"}})
        inner = self.window_titled(proc, "内层窗口")
        self.wait_ready(server, "inner")
        self.assertEqual((800 - 8, 600 - 8), self.display.geometry(inner)[2:],
                         "too large a child is limited by the window that asked for it")
        self.close_child(server, "inner", "内层窗口", ref=1, val={"from": "inner"})
        got = server.wait_event("ref", 10)
        self.assertEqual(("outer", {"from": "inner"}), (got["win"], got["value"]))

    def test_modal_child_blocks_the_other_windows(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        self.wait_page_shown(main)
        child = self.open_child(server, proc, "modal", "模态窗口", m=1, bt="1", w=50, h=40)
        x, y, w, _ = self.display.geometry(main)
        self.display.click(x + w - BORDER - BUTTON_WIDTH // 2, y + BAR_TOP + 19)  # main's close glyph
        # A click into the child's page comes after it: once the page has that one, the
        # shell has dealt with the click on the glyph. A close would have sent the main
        # page its iClose() then, ahead of anything the test asks of that page later.
        cx, cy, cw, ch = self.display.geometry(child)
        self.display.click(cx + cw // 2, cy + ch // 2)
        server.wait_event("mousedown", 10, win="modal")
        server.send("main", "value", id="field")
        server.wait_event("value", 10, win="main")
        self.assertEqual([], server.events("iClose"),
                         "the main window did not close under its modal child")
        self.assertIsNone(proc.poll(), "the shell keeps running")
        self.assertTrue(self.display.windows(pid=proc.pid, name="模态窗口"))
        self.close_child(server, "modal", "模态窗口")
        self.display.click(x + w - BORDER - BUTTON_WIDTH // 2, y + BAR_TOP + 19)
        self.assertEqual(0, self.wait_exit(proc, 20), "once the child is gone the glyph works")

    def test_commands_from_a_child_window(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        child = self.open_child(server, proc, "c1", "子窗口指令", m=0, bt="3", w=70, h=50)

        # "Print" prints the child's page and answers there.
        server.send("c1", "post", msg={"do": "Print", "Print": {"pl": 0}})
        answer = server.wait_event("printed", 30)
        self.assertEqual(("c1", "ok"), (answer["win"], answer["value"]))

        # "Home" reloads the main window and leaves the child alone.
        server.forget()
        server.send("c1", "post", msg={"do": "Home"})
        server.wait_request(r"^/tolls$", 15)
        self.wait_ready(server, "main")
        self.assertEqual([child], self.display.windows(pid=proc.pid, name="子窗口指令"))

        # "Min" minimises the child only.
        server.send("c1", "post", msg={"do": "Min"})
        wait_until(lambda: self.display.iconic(child), 10, what="the child to minimise")
        self.assertFalse(self.display.iconic(main), "the main window stays")

    def test_a_title_too_long_for_the_desktop_is_cut_and_the_shell_goes_on(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        known = self.display.windows(pid=proc.pid)
        # 17 MB, more than the X server takes in one request; the page asks at each load.
        unit, times = "收费明细A", 1_310_000
        server.send("main", "postRepeated", at=["url", "t"], text=unit, times=times,
                    msg={"do": "url", "url": {"u": "/e2e/child.html?win=big", "m": 0, "bt": "1"}})
        window = self.new_window(proc, known, timeout=60)
        self.wait_ready(server, "big")
        assert_cut_title(self, self.display.title(window), unit * times)
        server.send("main", "ping")
        server.wait_event("pong", 20, win="main")
        self.assertIsNone(proc.poll(), "the shell keeps running")


def assert_cut_title(test, shown, asked):
    """shown is asked cut to the shell's longest title, at a character's start."""
    test.assertEqual(utf8_cut(asked, TITLE_BYTES), shown)


class NewWindowAddressTest(ShellTestCase):

    def setUp(self):
        super().setUp()
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", WINDOW_PORT))
            except OSError:
                self.fail(f"port {WINDOW_PORT} is in use (is the demo running?); "
                          "new-window addresses need the server on it")
        self.server = self.start_server(port=WINDOW_PORT)
        self.copy = self.make_copy()
        # Selector 1: bu protects "http://127.0.0.1", the shell appends ":17841/tolls".
        self.copy.write_settings(f"http://127.0.0.1:{WINDOW_PORT}/tolls", selector=1)
        self.proc = self.copy.start(self.display, accessible=True)
        self.wait_ready(self.server)

    def test_window_open_with_parameters_opens_a_child(self):
        self.server.send("main", "open", url="/tolls/e2e/child.html?win=w1#0,70,50,3,Detail")
        try:
            window = self.window_titled(self.proc, "Detail")
        except AssertionError:
            boxes = [w for w in self.display.texts_of(self.proc.pid) if w["role"] == "alert"]
            self.assertEqual([], boxes, "the shell shows no message box with the address")
            raise
        self.wait_ready(self.server, "w1")
        self.assertEqual((700, 500), self.display.geometry(window)[2:])
        self.server.wait_request(r"^/tolls/e2e/child\.html\?win=w1$")
        self.screenshot("window-open")

        # Opened through an address, its callback goes to the main window's page.
        self.server.send("w1", "post", msg={"do": "close", "close": {"ref": 1, "val": [1, 2, 3]}})
        self.assertEqual([1, 2, 3], self.server.wait_event("ref", 10, win="main")["value"])

    def test_a_title_too_long_for_the_desktop_in_the_address_is_cut(self):
        known = self.display.windows(pid=self.proc.pid)
        unit, times = "Detail-", 2_500_000  # 17 MB
        self.server.send("main", "openRepeated", url="/tolls/e2e/child.html?win=w2#0,70,50,3,",
                         text=unit, times=times)
        window = self.new_window(self.proc, known, timeout=60)
        self.wait_ready(self.server, "w2")
        assert_cut_title(self, self.display.title(window), unit * times)
        self.server.send("main", "ping")
        self.server.wait_event("pong", 20, win="main")
        self.assertIsNone(self.proc.poll(), "the shell keeps running")

    REFUSED = {
        "another server": "http://127.0.0.1:1/tolls/e2e/child.html#0,70,50,3,Bad",
        "no parameters": "/tolls/e2e/child.html?win=bad",
    }

    def test_addresses_the_shell_refuses(self):
        for label, url in self.REFUSED.items():
            with self.subTest(label):
                known = self.display.windows(pid=self.proc.pid)
                self.server.send("main", "open", url=url)
                box = self.new_window(self.proc, known)
                box_texts = self.wait_message_box(self.proc, "Wrong URL")["texts"]
                self.assertFalse([t for t in box_texts if "127.0.0.1" in t],
                                 "the message box does not show the server address")
                self.screenshot("wrong-url-" + label.replace(" ", "-"))
                self.assertLess(self.display.geometry(box)[2], SCREEN[0] // 2,
                                "a message box, not a child window")
                self.display.activate(box)
                self.display.key("Return")
                wait_until(lambda: box not in self.display.windows(pid=self.proc.pid), 10,
                           what="the message box to close")
                self.assertEqual([], [r for r in self.server.records if "win=bad" in r["path"]])
        self.assertIsNone(self.proc.poll())


if __name__ == "__main__":
    unittest.main()
