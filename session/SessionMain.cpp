// The kiosk session (station-shell-session): what a display manager starts
// for a desk that logs in to the fee application alone. It starts the window
// manager of the package (openbox with the configuration beside this
// program), then the shell; it starts the shell again when it ends by a
// signal or with a failure status, within the bound of RestartBound, and ends
// (with the window manager) when the operator closes the shell. Every start
// again is a line in the support log.
//
// One thread, no event loop: the signals it waits for (a child's end, the
// display manager's SIGTERM) are blocked and taken with sigtimedwait, so none
// is lost between two checks.
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Log.h"
#include "platform/system/Process.h"
#include "session/RestartBound.h"
#include "session/SessionDisplay.h"
#include "session/ShellEnd.h"

extern char** environ;

namespace {

using platform::LogEvent;
using platform::LogLevel;

constexpr int kRestartDelayMs = 500;  // a short breath: the bound stops a loop, not this
constexpr std::size_t kEndsBeforeAsking = 5;
constexpr std::int64_t kEndsWithinMs = 5 * 60 * 1000;
constexpr int kWindowManagerDelayMs = 1000;
constexpr int kStopGraceMs = 3000;          // then SIGKILL
constexpr int kWindowManagerWaitMs = 5000;  // for it to take the display, before the shell

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

sigset_t WaitedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signal);
  return set;
}

// Starts a program with the signals as a new process has them.
pid_t Spawn(const std::vector<std::string>& arguments, bool searchPath) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all = WaitedSignals();
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int error = searchPath ? posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ)
                         : posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    LogEvent(LogLevel::Warning, "session-start-failed", arguments[0] + ": " + strerror(error));
    return -1;
  }
  return pid;
}

// Ends a child: SIGTERM, then SIGKILL after the grace. Reaps it.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (std::int64_t deadline = NowMs() + kStopGraceMs; NowMs() < deadline;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(20 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

class Session {
 public:
  explicit Session(const std::string& programFolder)
      : shellPath_(programFolder + "/station-shell"),
        windowManagerConfig_(programFolder + "/openbox-rc.xml") {}

  int Run() {
    LogEvent(LogLevel::Info, "session-start");
    StartWindowManager();
    WaitForWindowManager(windowManager_, kWindowManagerWaitMs);
    StartShell();
    const sigset_t waited = WaitedSignals();
    while (true) {
      std::optional<std::int64_t> due = NextDue();
      siginfo_t info{};
      int signal;
      if (due) {
        std::int64_t left = std::max<std::int64_t>(0, *due - NowMs());
        timespec timeout{static_cast<time_t>(left / 1000),
                         static_cast<long>(left % 1000) * 1000000};
        signal = sigtimedwait(&waited, &info, &timeout);
      } else {
        signal = sigwaitinfo(&waited, &info);
      }
      if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
        LogEvent(LogLevel::Info, "session-end", std::string("signal ") + strsignal(signal));
        return End(0);
      }
      if (signal == SIGCHLD && !ReapChildren()) return End(exitStatus_);
      RunDue();
    }
  }

 private:
  std::optional<std::int64_t> NextDue() const {
    std::optional<std::int64_t> due = shellDue_;
    if (windowManagerDue_ && (!due || *windowManagerDue_ < *due)) due = windowManagerDue_;
    return due;
  }

  void RunDue() {
    std::int64_t now = NowMs();
    if (shellDue_ && *shellDue_ <= now) {
      shellDue_.reset();
      StartShell();
    }
    if (windowManagerDue_ && *windowManagerDue_ <= now) {
      windowManagerDue_.reset();
      StartWindowManager();
    }
  }

  void StartShell() { shell_ = Spawn({shellPath_}, false); }

  void StartWindowManager() {
    windowManager_ =
        Spawn({"openbox", "--sm-disable", "--config-file", windowManagerConfig_}, true);
  }

  // Answers false when the session is to end.
  bool ReapChildren() {
    while (true) {
      int status = 0;
      pid_t pid = waitpid(-1, &status, WNOHANG);
      if (pid <= 0) return true;
      if (pid == shell_) {
        shell_ = -1;
        if (!ShellEnded(status)) return false;
      } else if (pid == windowManager_) {
        windowManager_ = -1;
        WindowManagerEnded(status);
      } else if (pid == prompt_) {
        prompt_ = -1;
        if (!PromptEnded(status)) return false;
      }
    }
  }

  bool ShellEnded(int status) {
    ShellEnd end = DescribeShellEnd(status);
    if (end.closedByOperator) {
      LogEvent(LogLevel::Info, "session-end", "the shell was closed");
      exitStatus_ = 0;
      return false;
    }
    if (shellBound_.Ended(NowMs()) == RestartBound::Step::kRestart) {
      LogEvent(LogLevel::Warning, "shell-restarted",
               "ended with " + end.words + "; " + std::to_string(shellBound_.RecentEnds()) +
                   " of " + std::to_string(kEndsBeforeAsking) + " ends in " +
                   std::to_string(kEndsWithinMs / 1000) + " s");
      shellDue_ = NowMs() + kRestartDelayMs;
      return true;
    }
    LogEvent(LogLevel::Warning, "shell-restart-stopped",
             "ended with " + end.words + "; " + std::to_string(kEndsBeforeAsking) +
                 " ends within " + std::to_string(kEndsWithinMs / 1000) +
                 " s, the operator is asked");
    prompt_ = StartRetryPrompt();
    if (prompt_ < 0) {
      exitStatus_ = 1;
      return false;
    }
    return true;
  }

  bool PromptEnded(int status) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      LogEvent(LogLevel::Info, "shell-restart-retry", "the operator asked to try again");
      shellBound_.Forget();
      StartShell();
      return true;
    }
    // No display to ask on: the desk's session is over.
    LogEvent(LogLevel::Warning, "session-end",
             "the operator cannot be asked: " + DescribeShellEnd(status).words);
    exitStatus_ = 1;
    return false;
  }

  void WindowManagerEnded(int status) {
    std::string words = DescribeShellEnd(status).words;
    if (windowManagerBound_.Ended(NowMs()) == RestartBound::Step::kRestart) {
      LogEvent(LogLevel::Warning, "window-manager-restarted", "ended with " + words);
      windowManagerDue_ = NowMs() + kWindowManagerDelayMs;
    } else {
      LogEvent(LogLevel::Warning, "window-manager-stopped",
               "ended with " + words + " too often; the session goes on without it");
    }
  }

  int End(int status) {
    Stop(prompt_);
    Stop(shell_);
    Stop(windowManager_);
    return status;
  }

  std::string shellPath_;
  std::string windowManagerConfig_;
  pid_t shell_ = -1;
  pid_t windowManager_ = -1;
  pid_t prompt_ = -1;
  std::optional<std::int64_t> shellDue_;
  std::optional<std::int64_t> windowManagerDue_;
  RestartBound shellBound_{kEndsBeforeAsking, kEndsWithinMs};
  RestartBound windowManagerBound_{kEndsBeforeAsking, kEndsWithinMs};
  int exitStatus_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--version") {
    std::puts("station-shell-session " STATION_SHELL_VERSION);
    return 0;
  }
  g_set_prgname("station-shell-session");  // names its lines on standard error
  sigset_t waited = WaitedSignals();
  sigprocmask(SIG_BLOCK, &waited, nullptr);
  return Session(platform::FolderOf(platform::ExecutablePath())).Run();
}
