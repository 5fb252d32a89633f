#pragma once
// The program's start-up sequence: folders from the executable's place,
// the loader-library check, the settings, the single-copy guard, the
// browser loader, the forms and the event loop.
#include <functional>
#include <string>

#include "platform/toolkit/Forms.h"

// The folders and names of one installation, all derived from the folder
// of the executable by appending fixed suffixes.
struct ShellPaths {
  std::string programFolder;      // folder of the executable, no trailing separator
  std::string userDataFolder;     // programFolder + "/CustomCache"
  std::string browserDataFolder;  // programFolder + "/CustomCache/EBWebView"
  std::string loaderLibraryPath;  // browserDataFolder + "/" + the runtime module's name
  std::string instanceName;       // name of the single-copy guard
};

ShellPaths PathsFor(const std::string& programFolder);

// The program folder without its colons, backslashes, spaces and slashes:
// every copy started from one folder forms the same name.
std::string InstanceNameFor(const std::string& programFolder);

// Creates the forms that live for the whole run (the first is the main form).
using FormsFactory = std::function<void(platform::TApplication&)>;

// Runs the whole program with createForms making the forms; answers the
// exit code (0 on every path, failures included).
int RunShellWith(const std::string& executablePath, const FormsFactory& createForms);

// The program itself: RunShellWith the shell's own forms (CreateShellForms).
int RunShell(const std::string& executablePath);
