#pragma once
// The program's start-up sequence: folders from the executable's place,
// the loader-library check, the settings, the single-copy guard, the
// browser loader, the forms and the event loop.
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "platform/toolkit/Forms.h"
#include "settings/ShellPaths.h"

// What decides where the browser's data goes, as seen by the running user.
struct DataFolderFacts {
  bool customCacheWritable = false;  // programFolder + "/CustomCache" may be written
  std::string cacheHome;             // the user's cache home ("" when unknown)
  // Why another user could reach into CustomCache (platform::WhyNotPrivate);
  // empty when it is the user's alone.
  std::string customCacheShared;
};

// The browser's data (cookies, caches; cleared at every start) stays in the
// program folder's CustomCache when the user may write it and it is the
// user's alone (a copied installation). A read-only program folder (a
// system-wide installation) is never written, and a CustomCache that others
// own or may write (a shared folder) would hand them the session cookies:
// the data goes to the user's cache home, one folder per installation, so
// that each user of a desk runs a copy of their own: cacheHome +
// "/station-shell/" + instanceName. Settings, runtime module and assets are
// read from the program folder either way, and only when no other user could
// have written them (settings/TrustedFiles.h).
std::string ChooseUserDataFolder(const std::string& programFolder, const std::string& instanceName,
                                 const DataFolderFacts& facts);

// The browser data folder of a read-only installation as it is used: the
// chosen one (cacheHome, the facts' own, + "/station-shell/" + instanceName) when it can be
// made private to the user (platform::PrivateFolder: no link, no folder another
// user made first, mode 0700); else the same below the home's own cache; else
// a new private folder in the temporary folder, as the data lives for one run.
// `problems` says why a folder was passed over. Empty when nothing would do.
std::string PrivateUserDataFolder(const std::string& cacheHome, const std::string& instanceName,
                                  std::string& problems);

// The paths of the installation in programFolder for a user with these facts
// (the browser data folder as chosen; start-up makes a user's one private).
ShellPaths PathsFor(const std::string& programFolder, const DataFolderFacts& facts);
// The facts of this process's user.
DataFolderFacts DataFolderFactsFor(const std::string& programFolder);
// The same with the facts of this process's user.
ShellPaths PathsFor(const std::string& programFolder);

// The program folder without its colons, backslashes, spaces and slashes:
// every copy started from one folder forms the same name.
std::string InstanceNameFor(const std::string& programFolder);

// The command line: "--version" prints the program's name and version to out
// and answers true; the program then ends. Other arguments are ignored, as
// the shell takes no options.
bool AnswerVersionRequest(std::span<const char* const> arguments, std::ostream& out);

// Creates the forms that live for the whole run (the first is the main form).
using FormsFactory = std::function<void(platform::TApplication&)>;

// Runs the whole program with createForms making the forms; answers the
// exit code (0 on every path, failures included). The installation's paths
// are worked out once and published (SetInstallationPaths) before the forms.
int RunShellWith(const std::string& executablePath, const FormsFactory& createForms);

// The program itself: RunShellWith the shell's own forms (CreateShellForms).
int RunShell(const std::string& executablePath);
