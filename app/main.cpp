// The station shell.
#include "app/Startup.h"
#include "platform/system/Process.h"

int main() { return RunShell(platform::ExecutablePath()); }
