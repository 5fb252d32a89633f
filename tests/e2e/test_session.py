"""The kiosk session (station-shell-session) on a bare display, as a display manager
starts it: it brings its own window manager, starts the shell, starts it again when
it is killed, gives up after five quick ends until the operator asks to try again,
and ends when the operator closes the shell."""

import os
import signal
import subprocess
import time
import types

from shellharness import (SCREEN, ShellTestCase, descendants, support_log, wait_until)

SESSION_PROGRAM = "station-shell-session"
BORDER, BAR_TOP, BAR_HEIGHT, BUTTON_WIDTH = 5, 3, 38, 48
RETRY_TEXT = "检测站收费系统多次意外关闭"


class SessionTest(ShellTestCase):
    window_manager = False

    def start_session(self, accessible=False):
        self.server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(self.server.origin + "/tolls", selector=4)
        self.session = copy.start(self.display, "session", accessible=accessible,
                                  program=SESSION_PROGRAM)
        wait_until(lambda: self.named("openbox"), 10, what="the session's window manager")
        return self.session

    def named(self, name):
        return [pid for pid, comm in descendants(self.session.pid) if comm == name]

    def shell(self, other_than=None, timeout=15):
        """The shell the session runs now (a process of it other than other_than)."""
        def find():
            shells = [pid for pid in self.named("station-shell") if pid != other_than]
            return shells[0] if shells else None
        return wait_until(find, timeout, interval=0.05, what="the session to run the shell")

    def main_ready_count(self):
        return len([e for e in self.server.events("ready") if e.get("win") == "main"])

    def test_the_shell_comes_up_and_is_back_within_seconds_of_a_kill(self):
        self.start_session()
        shell = self.shell()
        self.wait_ready(self.server)
        process = types.SimpleNamespace(pid=shell)
        main = self.main_window(process)
        self.assertEqual(SCREEN, self.display.geometry(main)[2:], "the main window maximised")
        # A child window keeps the size it asks for: a desktop's window manager.
        child = self.open_child(self.server, process, "c1", "明细", m=0, w=50, h=40)
        x, y, width, height = self.display.geometry(child)
        self.assertEqual((500, 400), (width, height), "the child's own size")
        self.assertAlmostEqual(SCREEN[0] // 2, x + width // 2, delta=8, msg="centred")
        self.screenshot("session")

        os.kill(shell, signal.SIGKILL)
        killed = time.monotonic()
        self.shell(other_than=shell, timeout=5)
        wait_until(lambda: self.main_ready_count() == 2, 5 - (time.monotonic() - killed),
                   interval=0.05, what="the page loaded again")
        self.screenshot("back")
        restarts = [line for line in support_log(self.session) if line.startswith("shell-restarted")]
        self.assertEqual(1, len(restarts), support_log(self.session))
        self.assertIn("signal 9", restarts[0])
        self.assertIsNone(self.session.poll(), "the session goes on")

    def test_closing_the_shell_ends_the_session(self):
        self.start_session()
        shell = self.shell()
        self.wait_ready(self.server)
        main = self.main_window(types.SimpleNamespace(pid=shell))
        self.wait_page_shown(main)
        window_manager = self.named("openbox")[0]
        x, y, w, h = self.display.geometry(main)
        self.display.click(x + w - BORDER - BUTTON_WIDTH // 2, y + BAR_TOP + BAR_HEIGHT // 2)
        self.assertEqual(0, self.wait_exit(self.session, 20))
        self.assertFalse(os.path.exists(f"/proc/{window_manager}"),
                         "the window manager went with the session")
        self.assertIn("session-end: the shell was closed", support_log(self.session))

    def test_five_quick_ends_stop_the_restarts_until_the_operator_retries(self):
        self.start_session(accessible=True)
        shell = None
        for _ in range(5):
            shell = self.shell(other_than=shell)
            os.kill(shell, signal.SIGKILL)
        self.wait_log(self.session, r"^shell-restart-stopped: .*5 ends", timeout=10)
        prompt = wait_until(lambda: self.named("station-shell-s"), 10,
                            what="the session's message")[0]
        box = self.wait_message_box(types.SimpleNamespace(pid=prompt), RETRY_TEXT, prefix=True)
        self.assertIn("重试", box["texts"])
        time.sleep(2)
        self.assertEqual([], self.named("station-shell"), "no sixth start on its own")
        self.assertIsNone(self.session.poll(), "the session stays up")
        self.assertEqual(4, len([line for line in support_log(self.session)
                                 if line.startswith("shell-restarted")]))
        self.screenshot("ask-operator")

        loads = self.main_ready_count()
        window = self.new_window(types.SimpleNamespace(pid=prompt), known=[])
        self.display.activate(window)
        self.display.key("Return")
        self.shell(other_than=shell)
        wait_until(lambda: self.main_ready_count() > loads, 30, what="the page loaded again")
        self.wait_log(self.session, r"^shell-restart-retry")
