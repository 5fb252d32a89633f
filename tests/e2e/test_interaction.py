"""The shell's own dialogs for alert/confirm/prompt, and the window commands: "Max",
"Min", "Move", the title-bar glyphs and the page's title strip."""

import json
import os
import subprocess
import time
import unittest

from shellharness import (CONFIG_TOOL, SETTINGS_FILE, InputMethod, ShellTestCase, support_log,
                          wait_until)

BORDER, BAR_TOP, BAR_HEIGHT, BUTTON_WIDTH = 5, 3, 38, 48
MAXIMISED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
RESTORED_SIZE = (800, 600)  # sys.minWidth and sys.minHeight by default
STOP_OFFER = "阻止此页再显示对话框"
NOTICE_COLOR = (0xFF, 0xF0, 0xC8)  # the notice line of a window whose page's boxes are stopped
BACK_WITHIN = 20  # s: the operator is back in the page within this long of a storm's start


class DialogTest(ShellTestCase):

    def test_page_dialogs_are_answered_in_the_shells_dialog(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        cases = [
            # command, page arguments, keys typed into the dialog, the page's answer
            ("confirm", {"text": "确认交班吗？"}, ["Return"], True),
            ("prompt", {"text": "请输入车牌号码", "value": "苏A"}, ["Escape"], None),
            ("alert", {"text": "今日已收费"}, ["Return"], None),
            ("confirm", {"text": "确认交班吗？"}, ["Escape"], False),
            ("prompt", {"text": "请输入车牌号码", "value": "苏A"}, ["type:  A12345 ", "Return"],
             "A12345"),
            ("alert", {"text": "今日已收费"}, ["Escape"], None),
            ("prompt", {"text": "请输入车牌号码", "value": "苏A"}, ["Return"], "苏A"),
        ]
        for number, (kind, args, keys, answer) in enumerate(cases):
            with self.subTest(kind=kind, keys=keys):
                # One right after the other, as a clerk answers a page's questions:
                # every one shows, and every key keeps its meaning.
                server.forget()
                server.send("main", kind, **args)
                dialog = self.new_window(proc, [main])
                self.screenshot(f"dialog-{number}-{kind}")
                x, y, w, h = self.display.geometry(dialog)
                self.assertEqual((511, 295), (w, h), "the dialog's designed size")
                self.display.activate(dialog)
                for key in keys:
                    if key.startswith("type:"):
                        self.display.type_text(key[len("type:"):])
                    else:
                        self.display.key(key)
                got = server.wait_event("answer", 15)["value"]
                self.assertEqual({"kind": kind, "value": answer}, got)
                wait_until(lambda: dialog not in self.display.windows(pid=proc.pid), 10,
                           what="the dialog to hide")
        self.assertEqual([], [line for line in support_log(proc)
                              if line.startswith("page-boxes-stopped")])

    def test_a_page_asking_four_questions_in_one_go_is_never_stopped(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        server.forget()
        server.send("main", "confirms", count=4, text="第几步")
        for _ in range(4):
            # One form for every dialog: the next may take its window at once.
            dialog = self.new_window(proc, [main])
            self.display.activate(dialog)
            self.display.key("Return")
            time.sleep(0.5)
        self.assertEqual([True] * 4, server.wait_event("answers", 15)["value"],
                         "each shown and answered (a refused one is false)")
        self.assertEqual([], [line for line in support_log(proc)
                              if line.startswith("page-boxes-stopped")])

    def test_an_input_method_takes_enter_and_escape_first_in_the_prompt(self):
        # Chinese typed through fcitx5 without its key snooper: Escape closes the
        # composition and Enter commits it, and only a key the input method lets
        # pass answers the prompt.
        ime = InputMethod(self.display, self.tmp / "input-method",
                          self.artifacts / "fcitx5.out.txt").start()
        self.addCleanup(ime.stop)
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, env=InputMethod.client_env())
        self.wait_ready(server)
        main = self.main_window(proc)
        cases = [
            # keys typed into the prompt, the page's answer
            (["type:beijing", "Escape", "type:beijing", "space", "Return"], "北京"),
            (["type:beijing", "Return", "Return"], "beijing"),  # Enter commits the letters
        ]
        for number, (keys, answer) in enumerate(cases):
            with self.subTest(keys=keys):
                server.forget()
                server.send("main", "prompt", text="请输入城市", value="")
                dialog = self.new_window(proc, [main])
                self.display.activate(dialog)
                ime.switch_to_pinyin()
                for key in keys:
                    if key.startswith("type:"):
                        self.display.type_text(key[len("type:"):])
                        if number == 0:
                            self.screenshot("composing")
                    else:
                        self.display.key(key)
                self.assertEqual({"kind": "prompt", "value": answer},
                                 server.wait_event("answer", 15)["value"])
                wait_until(lambda: dialog not in self.display.windows(pid=proc.pid), 10,
                           what="the dialog to hide")

    def dialog_texts(self, proc):
        """The texts the shell's own dialog shows now (none while it is hidden)."""
        for window in self.display.texts_of(proc.pid):
            if window["title"] == "FMyDialogs":
                return window["texts"]
        return []

    def press_return_until_back(self, server, proc, known, deadline, quiet=3):
        """The operator presses Return on every box the shell shows, as soon as it
        shows, until none has come for quiet seconds and the page answers; answers
        how many boxes were pressed and when the last one was."""
        pressed, last = 0, time.monotonic()
        while time.monotonic() < deadline:
            boxes = [w for w in self.display.windows(pid=proc.pid) if w not in known]
            if boxes:
                try:
                    self.display.activate(boxes[0])
                    self.display.key("Return")
                    pressed += 1
                except subprocess.CalledProcessError:
                    pass  # closed meanwhile
                last = time.monotonic()
                continue
            if time.monotonic() - last < quiet:
                time.sleep(0.1)
                continue
            server.forget()
            server.send("main", "value", id="field")
            try:
                server.wait_event("value", 3)
                return pressed, last
            except AssertionError:
                continue
        self.fail(f"boxes still coming after {BACK_WITHIN} s ({pressed} pressed)")

    def test_storms_of_boxes_are_stopped_by_the_shell(self):
        # Whatever a page does to keep its boxes coming, an operator who only presses
        # Return is back in the page within BACK_WITHIN s, and the window says why.
        cases = {
            # a page's storm, in the main window's page (and the child's)
            "gap": {"op": "alertStorm", "how": "gap", "gap": 1050},
            "turns": {"op": "alertStorm", "how": "gap", "gap": 1050, "child": True},
            "reload": {"op": "alertStorm", "how": "reload", "gap": 0},
            "open": {"op": "openLoop", "url": "/tolls/e2e/nowhere.html", "every": 100},
            "downloads": {"op": "downloads", "count": 30,
                          "url": "/tolls/e2e/attachment?size=100&name=r"},
        }
        for how, command in cases.items():
            with self.subTest(how=how):
                server = self.start_server()
                copy = self.make_copy(f"program-{how}")
                # A case that fails leaves no shell and no box for the next.
                try:
                    copy.write_settings(server.origin + "/tolls", selector=4)
                    folder = self.tmp / f"downloads-{how}"
                    proc = copy.start(self.display, name=f"shell-{how}", accessible=True,
                                      env={"XDG_DOWNLOAD_DIR": str(folder)})
                    self.wait_ready(server)
                    main = self.main_window(proc)
                    self.wait_page_shown(main)
                    known = [main]
                    command = dict(command)
                    if command.pop("child", False):
                        known.append(self.open_child(server, proc, "side", "明细", w=500, h=300))
                        server.send("side", "alertStorm", how="gap", gap=1050, text="明细窗口")
                    server.forget()
                    start = time.monotonic()
                    server.send("main", command.pop("op"), text="一次又一次", **command)
                    pressed, last = self.press_return_until_back(server, proc, known,
                                                                 start + BACK_WITHIN + 10)
                    took = last - start
                    print(f"{how}: back in the page after {took:.1f} s, {pressed} boxes pressed")
                    self.assertLess(took, BACK_WITHIN, "the last box gone")
                    if how == "downloads":
                        wait_until(lambda: folder.exists() and len(os.listdir(folder)) == 30,
                                   10, what="the thirty files")
                        self.assertLessEqual(pressed, 3, "one box per burst, never thirty")
                        # An episode: its first three lines, then one count of the rest.
                        lines = self.wait_log(proc, r"^download-finished: .* more in ", timeout=40)
                        lines = self.wait_log(proc, r"^download-finished: ")
                        self.assertEqual(4, len(lines), lines)
                        self.assertRegex(lines[-1], r"^download-finished: 27 more in [0-9]+ s: ")
                    else:
                        stopped = self.wait_log(proc, r"^page-boxes-stopped: ")
                        self.assertRegex(stopped[0], r"^page-boxes-stopped: (main|child) "
                                                     r"window[ 0-9]*, 10 boxes within 20 s$")
                        shot = self.settled_screenshot(f"storm-{how}-stopped")
                        x, y, w, h = self.display.geometry(main)
                        self.assertColor(shot, x + w // 4, y + h - 12, NOTICE_COLOR,
                                         "the notice line along the window's bottom edge")
                        time.sleep(2)
                        self.assertEqual(1, len(self.wait_log(proc, r"^page-boxes-stopped: ")),
                                         "said once, though the page goes on")
                        if how == "open":
                            refused = self.wait_log(proc, r"^new-window-refused: ")
                            self.assertLessEqual(len(refused), 4,
                                                 "a few lines and a count, not one per window")
                finally:
                    copy.stop_all()
                    server.stop()

    def test_leaving_a_page_that_holds_a_fee_asks_first(self):
        # The page asks to stay when it is left; Home asks in the shell's own dialog:
        # Escape (Cancel) stays with what was typed, Return (OK) leaves.
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, accessible=True)
        self.wait_ready(server)
        main = self.main_window(proc)
        self.wait_page_shown(main)
        x, y, w, h = self.display.geometry(main)
        self.display.click(x + w // 2, y + h // 2)  # the page has been used: it may ask
        server.wait_event("mousedown", 10)
        server.send("main", "holdOnLeave")
        server.wait_event("holding", 10)
        for key, leaves in (("Escape", False), ("Return", True)):
            with self.subTest(key=key):
                server.forget()
                server.send("main", "post", msg={"do": "Home"})
                dialog = self.new_window(proc, [main], timeout=10)
                # The question is painted (a panel's caption is not an accessible
                # text): the screenshot shows it; the buttons are OK and Cancel.
                self.assertEqual(["O 确 定 ", " 取 消 "],
                                 sorted(self.dialog_texts(proc), reverse=True))
                self.screenshot(f"leave-asks-{key}")
                self.display.activate(dialog)
                self.display.key(key)
                wait_until(lambda: dialog not in self.display.windows(pid=proc.pid), 10,
                           what="the dialog to hide")
                if leaves:
                    self.wait_ready(server)  # home loaded
                else:
                    server.send("main", "value", id="field")
                    self.assertEqual("12.50", server.wait_event("value", 10)["value"])
                    self.wait_page_shown(main, timeout=10)  # no splash left over it
                    self.assertEqual([], server.events("ready"), "the page stayed")
                    self.settled_screenshot("stayed")


class WindowCommandTest(ShellTestCase):

    def setUp(self):
        super().setUp()
        self.server = self.start_server()
        self.copy, self.proc = self.shell_on(self.server)
        self.wait_ready(self.server)
        self.main = self.main_window(self.proc)
        # Clicks on the page only reach it once the splash panel is gone.
        self.wait_page_shown(self.main)

    def maximised(self):
        states = self.display.wm_states(self.main)
        geometry = self.display.geometry(self.main)
        return MAXIMISED <= states and geometry[2:] == self.display.work_area()[2:]

    def restored(self):
        x, y, w, h = self.display.geometry(self.main)
        return not (MAXIMISED & self.display.wm_states(self.main)) and (w, h) == RESTORED_SIZE

    def wait_state(self, state, what):
        wait_until(state, 10, interval=0.2, what=what)
        self.wait_settled()  # the shell lays out and paints the new size

    def glyph(self, index_from_right):
        x, y, w, _ = self.display.geometry(self.main)
        return (x + w - BORDER - BUTTON_WIDTH * index_from_right - BUTTON_WIDTH // 2,
                y + BAR_TOP + BAR_HEIGHT // 2)

    def post(self, command):
        self.server.send("main", "post", msg={"do": command})

    def test_max_command_and_title_bar_glyphs(self):
        self.assertTrue(self.maximised(), "the main window opens maximised")
        self.post("Max")
        self.wait_state(self.restored, "Max to restore the window")
        x, y, w, h = self.display.geometry(self.main)
        area = self.display.work_area()
        self.assertAlmostEqual(area[2] // 2, x + w // 2, delta=8, msg="restored centred")
        self.screenshot("restored")

        self.display.click(*self.glyph(1))  # the maximise cell (restore when maximised)
        self.wait_state(self.maximised, "the maximise glyph to maximise")
        self.display.click(*self.glyph(1))
        self.wait_state(self.restored, "the restore glyph to restore")
        self.post("Max")
        self.wait_state(self.maximised, "Max to maximise again")

    def test_min_command_and_glyph(self):
        for way in ("page", "glyph"):
            with self.subTest(way=way):
                if way == "page":
                    self.post("Min")
                else:
                    self.display.click(*self.glyph(2))
                wait_until(lambda: self.display.iconic(self.main), 10, what="the window to minimise")
                # "Max" on a minimised window maximises it.
                self.post("Max")
                self.wait_state(lambda: not self.display.iconic(self.main) and self.maximised(),
                                "Max to bring the minimised window back maximised")

    def test_pages_of_other_sites_cannot_drive_the_shell(self):
        # A frame, even of the server's own site, gets no bridge (as in WebView2).
        self.assertEqual(self.server.wait_event("loaded", win="main")["value"]["bridge"],
                         "function")
        self.server.send("main", "frame", url="/tolls/e2e/main.html?win=framed")
        self.assertEqual(self.server.wait_event("loaded", win="framed")["value"]["bridge"],
                         "undefined")

        other = self.start_server()
        self.server.send("main", "navigate", url=other.origin + "/tolls/e2e/main.html?win=foreign")
        self.wait_ready(other, "foreign")
        for command in ("Max", "close"):
            other.send("foreign", "post", msg={"do": command})
        # Then the page goes back to the shell's site. The shell takes a page's messages
        # in order, so it has dealt with both before it starts that navigation; an obeyed
        # close would also have run iClose() in the foreign page before it left.
        other.send("foreign", "navigate", url=self.server.origin + "/tolls/e2e/main.html?win=back")
        self.wait_ready(self.server, "back")
        self.assertEqual([], other.events("iClose"), "the foreign close was not obeyed")
        self.assertIsNone(self.proc.poll(), "the shell keeps running")
        self.assertTrue(self.maximised(), "the window keeps its state")
        # The same message from the shell's own site is obeyed.
        self.server.send("back", "post", msg={"do": "Max"})
        self.wait_state(self.restored, "Max from the shell's own site to restore the window")

    def test_title_strip_drags_and_double_press_maximises(self):
        self.post("Max")
        self.wait_state(self.restored, "the window to restore")
        x, y, w, h = self.display.geometry(self.main)
        # The page's own strip (#dragTitle) lies at the top of the page, left of the glyphs.
        grab = (x + 120, y + BORDER + 20)
        self.display.move_mouse(*grab)
        self.display.run("xdotool", "mousedown", "1")
        for step in range(1, 11):
            self.display.move_mouse(grab[0] + 8 * step, grab[1] + 5 * step)
            time.sleep(0.05)
        self.display.run("xdotool", "mouseup", "1")
        wait_until(lambda: self.display.geometry(self.main)[:2] != (x, y), 10,
                   what="the window to follow the drag")
        nx, ny, _, _ = self.display.geometry(self.main)
        # The move starts at the first movement's report, so it may miss the first steps.
        self.assertTrue(x + 20 < nx <= x + 90 and y + 10 < ny <= y + 60,
                        f"moved from {(x, y)} to {(nx, ny)} by a drag of (80, 50)")
        self.screenshot("dragged")

        self.display.click(nx + 120, ny + BORDER + 20, repeat=2)
        self.wait_state(self.maximised, "a double press on the strip to maximise")



class KeyboardAndMenuTest(ShellTestCase):
    # A value the settings turn into "enabled" (checked below with the deployer's tool).
    RMENU_ENABLED = 1597

    def start(self, name="program", **sections):
        server = self.start_server()
        copy, proc = self.shell_on(server, name, **sections)
        self.wait_ready(server)
        main = self.main_window(proc)
        self.wait_page_shown(main)
        return server, copy, proc, main

    def test_typing_reaches_the_page_also_after_a_dialog(self):
        # P and F1-F12 are swallowed only as accelerators: typed letters must pass.
        server, copy, proc, main = self.start()
        x, y, _, _ = self.display.geometry(main)
        self.display.click(x + BORDER + 280, y + BORDER + 72)  # into #field (pages.css)
        self.display.type_text("paper Pp 12")
        self.assertEqual("paper Pp 12", self.field_value_once_settled(server, "paper Pp 12"))

        # After the shell's dialog the keyboard belongs to the page again.
        server.send("main", "confirm", text="继续吗？")
        dialog = self.new_window(proc, [main])
        self.display.activate(dialog)
        self.display.key("Return")
        server.wait_event("answer", 10)
        wait_until(lambda: dialog not in self.display.windows(pid=proc.pid), 10,
                   what="the dialog to hide")
        self.display.type_text(" ok")
        self.assertEqual("paper Pp 12 ok", self.field_value_once_settled(server, "paper Pp 12 ok"))

    @staticmethod
    def field_value_once_settled(server, expected, timeout=10):
        """The field's value, asked again until it is expected or timeout: xdotool returns
        once the keys are sent, and the last of them may still be on its way to the page."""
        deadline = time.monotonic() + timeout
        while True:
            server.forget()
            server.send("main", "value", id="field")
            value = server.wait_event("value", timeout)["value"]
            if value == expected or time.monotonic() > deadline:
                return value
            time.sleep(0.2)

    def test_a_field_the_page_focuses_takes_the_keys_without_a_click(self):
        # A login page focuses its field by script; the user types at once.
        server, copy, proc, main = self.start()
        server.send("main", "focus", id="field")
        server.wait_event("focused", 10)
        self.display.type_text("A123")
        server.send("main", "value", id="field")
        self.assertEqual("A123", server.wait_event("value", 10)["value"])

    def popups(self, proc, main):
        return [w for w in self.display.windows(pid=proc.pid) if w != main]

    def test_context_menu_only_when_rmenu_is_enabled(self):
        for rmenu, shown in ((0, False), (self.RMENU_ENABLED, True)):
            with self.subTest(rMenu=rmenu):
                server, copy, proc, main = self.start(f"program-{rmenu}", sys={"rMenu": rmenu})
                effective = json.loads(subprocess.run(
                    [str(copy.folder / CONFIG_TOOL), "settings", str(copy.folder / SETTINGS_FILE)],
                    capture_output=True, text=True, check=True).stdout)
                self.assertEqual(shown, effective["sys"]["rMenuEnabled"])
                x, y, w, h = self.display.geometry(main)
                self.display.move_mouse(x + w // 2, y + h // 2)
                self.display.run("xdotool", "click", "3")
                server.wait_event("contextmenu", 10)  # the page had the click
                if shown:
                    wait_until(lambda: self.popups(proc, main), 10, what="the context menu")
                    self.screenshot("context-menu")
                    self.display.key("Escape")
                else:
                    # The page asks for the menu before it posts its next message, so once
                    # that message has restored the window the shell has decided on the
                    # menu, and a menu it let through would be up.
                    server.send("main", "post", msg={"do": "Max"})
                    wait_until(lambda: not MAXIMISED & self.display.wm_states(main), 10,
                               what="the page's Max to restore the window")
                    self.assertEqual([], self.popups(proc, main), "no context menu")
                copy.stop_all()
                server.stop()


if __name__ == "__main__":
    unittest.main()
