/*
 * Sorts a wait status into exit, signal or other; closedByOperator stays false except for exit
 * status 0.
 */
#include "session/ShellEnd.h"

#include <sys/wait.h>

#include <cstring>

ShellEnd DescribeShellEnd(int waitStatus) {
  ShellEnd end;
  if (WIFEXITED(waitStatus)) {
    end.closedByOperator = WEXITSTATUS(waitStatus) == 0;
    end.words = "exit status " + std::to_string(WEXITSTATUS(waitStatus));
  } else if (WIFSIGNALED(waitStatus)) {
    int signal = WTERMSIG(waitStatus);
    // strsignal may return null on some systems; the number then stands without a name.
    const char* name = strsignal(signal);
    end.words = "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : "");
    if (WCOREDUMP(waitStatus)) end.words += ", core dumped";
  } else {
    end.words = "wait status " + std::to_string(waitStatus);
  }
  return end;
}
