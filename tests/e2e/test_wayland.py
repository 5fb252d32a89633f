"""The start, child-window and dialog cases on a Wayland desktop: weston's headless
backend (see displays.WestonDisplay), the shell with GDK_BACKEND=wayland. The cases
are the X groups' own; where one needs what only X lets a test do to another
program's windows (send input, read a window's place or its minimised state), it
is skipped there, naming the tool, and its other checks up to that point still ran."""

import test_interaction
import test_startup
import test_windows
from shellharness import WestonDisplay


class WaylandStartupTest(test_startup.StartupTest):
    display_class = WestonDisplay


class WaylandGuardTest(test_startup.GuardTest):
    display_class = WestonDisplay


class WaylandCloseTest(test_startup.CloseTest):
    display_class = WestonDisplay


class WaylandChildWindowTest(test_windows.ChildWindowTest):
    display_class = WestonDisplay


class WaylandNewWindowAddressTest(test_windows.NewWindowAddressTest):
    display_class = WestonDisplay
    # No key closes a message box here, and the next address would meet the last
    # one's box still open: one refused address per start of the shell.
    REFUSED = {"another server": test_windows.NewWindowAddressTest.REFUSED["another server"]}


class WaylandSecondRefusedAddressTest(WaylandNewWindowAddressTest):
    REFUSED = {"no parameters": test_windows.NewWindowAddressTest.REFUSED["no parameters"]}

    test_window_open_with_parameters_opens_a_child = None  # run once, above


class WaylandDialogTest(test_interaction.DialogTest):
    display_class = WestonDisplay
