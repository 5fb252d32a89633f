// The station shell on the headless backend, for tests of whole processes:
// it prints what it shows (message boxes, windows, the loop) on standard
// output, and ends when its standard input closes.
#include <iostream>
#include <string>

#include "app/Startup.h"
#include "platform/headless/Headless.h"
#include "platform/system/Process.h"

int main() {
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
