#pragma once
// What the kiosk session does on the display itself (X11, GTK); the rest of
// the session knows processes only.
#include <sys/types.h>

// Waits until a window manager has taken the display (it owns the WM_S0
// selection), at most waitMs, or until the process windowManager has ended.
// The shell asks the window manager to maximise its window as it shows it: a
// request made before one runs would be lost.
void WaitForWindowManager(pid_t windowManager, int waitMs);

// Starts a process that shows the operator the plain message that the shell
// keeps ending, with one button, "重试". It ends with status 0 once pressed,
// and with another status when it cannot reach the display. -1 when it could
// not be started.
pid_t StartRetryPrompt();
