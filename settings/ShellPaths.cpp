/*
 * Holds the installation's paths in one function-local object, readable through a const reference.
 */
#include "settings/ShellPaths.h"

namespace {

ShellPaths& Stored() {
  static ShellPaths paths;
  return paths;
}

}  // namespace

const ShellPaths& InstallationPaths() { return Stored(); }

void SetInstallationPaths(const ShellPaths& paths) { Stored() = paths; }
