"""The main window looks the same whichever way WebKit draws its page: with
compositing on (sys.compositing=on) the splash, the page, a dialog over it and the
offline page match the default's screenshots pixel for pixel."""

import unittest

from shellharness import SCREEN, ShellTestCase, close_color, free_port, hex_color, wait_until

WIDTH, HEIGHT = SCREEN
PROBE = (WIDTH // 4, HEIGHT * 3 // 4)
SPLASH = hex_color("#1e5aa0")
OFFLINE_STRIP = hex_color("#58f")
# Pixels that may differ: a text caret that blinks, nothing more.
MOST_DIFFERENT_PIXELS = 200


def different_pixels(a, b, tolerance=8):
    """How many pixels of two screenshots differ by more than tolerance in a channel."""
    if (a.width, a.height) != (b.width, b.height):
        return a.width * a.height
    count = 0
    data_a, data_b = a.data, b.data
    for i in range(0, min(len(data_a), len(data_b)), 3):
        if (abs(data_a[i] - data_b[i]) > tolerance or abs(data_a[i + 1] - data_b[i + 1]) > tolerance
                or abs(data_a[i + 2] - data_b[i + 2]) > tolerance):
            count += 1
    return count


class CompositingLookTest(ShellTestCase):

    def shots_of_the_app(self, label, sys_keys):
        """Screenshots of the splash, the page and an alert over it."""
        server = self.start_server()
        copy, proc = self.shell_on(server, name=label, sys=sys_keys,
                                   flash={"bgColor": "#1e5aa0", "wait": 4000})
        server.wait_event("loaded", 40, win="main")
        wait_until(lambda: close_color(self.display.screenshot().pixel(*PROBE), SPLASH), 10,
                   interval=0.2, what="the splash panel")
        # Each shot once the screen has settled: frames still on their way differ.
        shots = {"splash": self.settled_screenshot(f"{label}-splash")}
        self.assertTrue(close_color(shots["splash"].pixel(*PROBE), SPLASH),
                        "the splash panel still shows (flash.wait is long enough)")
        main = self.main_window(proc)
        self.wait_page_shown(main)
        shots["page"] = self.settled_screenshot(f"{label}-page")
        self.wait_ready(server)
        server.send("main", "alert", text="今日已收费 ¥ 10,480.00")
        dialog = self.new_window(proc, [main])
        shots["dialog"] = self.settled_screenshot(f"{label}-dialog")
        self.display.activate(dialog)
        self.display.key("Return")
        server.wait_event("answer", 15)
        copy.stop_all()
        server.stop()
        return shots

    def shot_of_the_offline_page(self, label, sys_keys):
        copy = self.make_copy(f"{label}-offline")
        copy.write_settings(f"http://127.0.0.1:{free_port()}/tolls", selector=4, sys=sys_keys)
        copy.start(self.display)
        wait_until(lambda: close_color(self.display.screenshot().pixel(100, 25), OFFLINE_STRIP), 30,
                   interval=0.5, what="the offline page")
        shot = self.settled_screenshot(f"{label}-offline")
        copy.stop_all()
        return shot

    def test_compositing_on_draws_as_the_default(self):
        default = self.shots_of_the_app("default", {})
        composited = self.shots_of_the_app("composited", {"compositing": "on"})
        default["offline"] = self.shot_of_the_offline_page("default", {})
        composited["offline"] = self.shot_of_the_offline_page("composited", {"compositing": "on"})
        for name in default:
            with self.subTest(screen=name):
                self.assertLessEqual(different_pixels(default[name], composited[name]),
                                     MOST_DIFFERENT_PIXELS,
                                     f"the {name} differs with compositing on (see the screenshots)")


if __name__ == "__main__":
    unittest.main()
