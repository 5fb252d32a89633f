// The station shell.
#include <csignal>
#include <iostream>
#include <span>

#include "app/Startup.h"
#include "platform/system/Process.h"
#include "platform/system/StartSteps.h"

int main(int argc, char** argv) {
  platform::MarkProgramStart();
  if (AnswerVersionRequest(std::span<const char* const>(argv + 1, argc - 1), std::cout)) return 0;
  // A write to a socket whose peer has gone (the speech service restarting,
  // the print scheduler stopping) fails with EPIPE, which the caller handles;
  // the signal's default would end the shell in the middle of a shift.
  std::signal(SIGPIPE, SIG_IGN);
  return RunShell(platform::ExecutablePath());
}
