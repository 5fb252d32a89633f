#pragma once
// What a wait status of the shell means for the session: exit status 0 is
// the operator's close (the window's close button, the page's "close"), and
// ends the session; a signal or another status is a failure to recover from.
#include <string>

struct ShellEnd {
  bool closedByOperator = false;
  std::string words;  // for the support log: "exit status 1", "signal 9 (Killed)"
};

ShellEnd DescribeShellEnd(int waitStatus);
