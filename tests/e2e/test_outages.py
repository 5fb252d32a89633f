"""What the shell leans on goes away under it: the browser's network process is
killed, the print scheduler stops, the display server ends. The shell neither hangs
nor reports success; the first two come back by themselves."""

import os
import signal
import subprocess
import unittest

from shellharness import (CUPS_PDF_PPD, PrivateScheduler, ShellTestCase, VirtualDisplay,
                          descendants, processes_named, wait_until)
from test_recovery import MAXIMISED

PRINT_FAILED = "打印时出现错误，请检查"
class OutageTest(ShellTestCase):

    def test_a_killed_network_process_comes_back_by_itself(self):
        server = self.start_server()
        copy, proc = self.shell_on(server)
        self.wait_ready(server)
        main = self.main_window(proc)
        victims = wait_until(lambda: processes_named(proc.pid, "WebKitNetworkPr"), 20,
                             what="the browser's network process")
        server.forget()
        for victim in victims:
            os.kill(victim, signal.SIGKILL)
        wait_until(lambda: not set(victims) & set(processes_named(proc.pid, "WebKitNetworkPr")),
                   10, what="the network process to end")

        # The page reaches its server again (its next request starts a new network
        # process) and the shell obeys it; Home loads the server address again.
        server.wait_request(r"/api/next")
        server.send("main", "post", msg={"do": "Max"})
        wait_until(lambda: not MAXIMISED & self.display.wm_states(main), 30,
                   what="the main window to obey the page after the network process ended")
        server.forget()
        server.send("main", "post", msg={"do": "Home"})
        self.wait_ready(server)
        self.screenshot("after-the-network-process-died")
        self.assertIsNone(proc.poll(), "the shell goes on")

    def test_a_stopped_print_scheduler_fails_the_print_and_the_next_one_prints_after_its_start(self):
        if not CUPS_PDF_PPD.exists():
            self.fail(f"{CUPS_PDF_PPD} is missing: run scripts/setup.sh")
        scheduler = PrivateScheduler(self.tmp / "cups").start()
        self.addCleanup(scheduler.stop)
        scheduler.add_default_queue()
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(self.display, env={"CUPS_SERVER": str(scheduler.socket)})
        self.wait_ready(server)
        server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
        self.assertEqual("ok", server.wait_event("printed", 60)["value"])

        # Stopped: the print fails, told as a failure, and the window goes on.
        scheduler.stop()
        server.forget()
        server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
        self.assertEqual(PRINT_FAILED, server.wait_event("printed", 60)["value"])
        # Started again: the next receipt prints without touching the shell.
        scheduler.start()
        server.forget()
        server.send("main", "post", msg={"do": "Print", "Print": {"pl": 0}})
        self.assertEqual("ok", server.wait_event("printed", 60)["value"])
        self.assertIsNone(proc.poll())

    def test_the_shell_ends_with_its_display_server(self):
        display = VirtualDisplay().start()
        self.addCleanup(display.stop)
        server = self.start_server()
        copy = self.make_copy()
        copy.write_settings(server.origin + "/tolls", selector=4)
        proc = copy.start(display)
        self.wait_ready(server)
        helpers = [p for p, _ in descendants(proc.pid)]
        self.assertTrue(helpers, "the browser's processes run")

        display._xvfb.kill()
        # The shell ends (it does not wait for a display that will never come back),
        # with its browser's processes, and writes no printed or closed line as if
        # all went well.
        wait_until(lambda: proc.poll() is not None, 30, what="the shell to end with its display")
        wait_until(lambda: not [p for p in helpers if os.path.exists(f"/proc/{p}")], 30,
                   what="the browser's processes to end with the shell")
        self.assertNotEqual(0, proc.returncode, "an end without a display is not a clean exit")


if __name__ == "__main__":
    unittest.main()
