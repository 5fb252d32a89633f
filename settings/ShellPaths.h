#pragma once
// The folders and names of one installation, worked out once at start from
// the folder of the executable (app/Startup: PathsFor, then the browser data
// folder made usable) and read from here by whatever needs one of them.
#include <string>

struct ShellPaths {
  std::string programFolder;      // folder of the executable, no trailing separator
  std::string userDataFolder;     // the browser's data: programFolder's or the user's own
  std::string browserDataFolder;  // programFolder + "/CustomCache/EBWebView"
  std::string loaderLibraryPath;  // browserDataFolder + "/" + the runtime module's name
  std::string webProcessFolder;   // browserDataFolder + "/webprocess": the web-process extensions
  std::string localAssetsFolder;  // browserDataFolder + "/Crashpresd": served as "local.assets"
  std::string instanceName;       // name of the single-copy guard

  // The browser's data stays in the program folder (a copied installation)
  // rather than in the user's own folder (a read-only installation).
  bool DataInProgramFolder() const { return userDataFolder == programFolder + "/CustomCache"; }
};

// The paths of this run's installation: empty until start-up sets them, once
// every folder is known; nothing changes them afterwards.
const ShellPaths& InstallationPaths();
void SetInstallationPaths(const ShellPaths& paths);
