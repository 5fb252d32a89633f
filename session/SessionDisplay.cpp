// The session's two touches of the display: Xlib for the window manager's
// selection, GTK for the operator's message (in a process of its own, so the
// session itself never runs a toolkit loop and keeps taking its signals).
#include "session/SessionDisplay.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "platform/system/Log.h"

namespace {

constexpr char kRetryText[] =
    "检测站收费系统多次意外关闭。\n请点击“重试”再次打开；仍不行时，请联系维护人员。";
constexpr char kRetryButton[] = "重试";
constexpr char kCaption[] = "检测站收费系统";
constexpr int kRetryResponse = 1;

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void WaitForWindowManager(pid_t windowManager, int waitMs) {
  if (windowManager <= 0) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;  // the shell will say so, and end with a failure
  Atom selection = XInternAtom(display, "WM_S0", False);
  const std::int64_t deadline = NowMs() + waitMs;
  bool managed = false;
  while (!(managed = XGetSelectionOwner(display, selection) != None) && NowMs() < deadline) {
    // Gone already (another one runs): no use waiting. Left to be reaped.
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(windowManager), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        ended.si_pid != 0)
      break;
    usleep(50 * 1000);
  }
  XCloseDisplay(display);
  if (!managed) platform::LogEvent(platform::LogLevel::Warning, "window-manager-not-ready");
}

pid_t StartRetryPrompt() {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: the signals as a new process has them, then the message.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!gtk_init_check(nullptr, nullptr)) _exit(2);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", kRetryText);
  gtk_dialog_add_button(GTK_DIALOG(dialog), kRetryButton, kRetryResponse);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kRetryResponse);
  gtk_window_set_title(GTK_WINDOW(dialog), kCaption);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // Only the button ends it: closed another way, it would leave an empty desk.
  gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);
  while (gtk_dialog_run(GTK_DIALOG(dialog)) != kRetryResponse) {
  }
  _exit(0);
}
