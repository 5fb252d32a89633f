#include "settings/ShellPaths.h"

ShellPaths& InstallationPaths() {
  static ShellPaths paths;
  return paths;
}
