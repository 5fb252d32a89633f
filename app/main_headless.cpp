// The station shell on the headless backend, for tests of whole processes:
// it prints what it shows (message boxes, windows, the loop) on standard
// output, and ends when its standard input closes.
#include <iostream>
#include <span>
#include <string>

#include "app/Startup.h"
#include "platform/headless/Headless.h"
#include "platform/system/Process.h"

int main(int argc, char** argv) {
  if (AnswerVersionRequest(std::span<const char* const>(argv + 1, argc - 1), std::cout)) return 0;
  auto& backend = platform::headless::HeadlessBackend::Instance();
  backend.trace = &std::cout;
  backend.onIdle = [] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    if (platform::Application) platform::Application->Terminate();
  };
  return RunShell(platform::ExecutablePath());
}
