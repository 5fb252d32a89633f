// The program with the shell's own forms (a file of its own, so that tests
// of the start-up sequence need not link the forms).
#include "app/ShellForms.h"
#include "app/Startup.h"

int RunShell(const std::string& executablePath) {
  return RunShellWith(executablePath, CreateShellForms);
}
