// The station shell.
#include <iostream>
#include <span>

#include "app/Startup.h"
#include "platform/system/Process.h"

int main(int argc, char** argv) {
  if (AnswerVersionRequest(std::span<const char* const>(argv + 1, argc - 1), std::cout)) return 0;
  return RunShell(platform::ExecutablePath());
}
