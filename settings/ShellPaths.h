#pragma once
// The folders and names of one installation, worked out once at start from
// the folder of the executable (app/Startup: PathsFor) and read from here by
// whatever needs one of them.
#include <string>

struct ShellPaths {
  std::string programFolder;      // folder of the executable, no trailing separator
  std::string userDataFolder;     // the browser's data: programFolder's or the user's own
  std::string browserDataFolder;  // programFolder + "/CustomCache/EBWebView"
  std::string loaderLibraryPath;  // browserDataFolder + "/" + the runtime module's name
  std::string localAssetsFolder;  // browserDataFolder + "/Crashpresd": served as "local.assets"
  std::string instanceName;       // name of the single-copy guard

  // The browser's data stays in the program folder (a copied installation)
  // rather than in the user's own folder (a read-only installation).
  bool DataInProgramFolder() const { return userDataFolder == programFolder + "/CustomCache"; }
};

// The paths of this run's installation; start-up fills them in.
ShellPaths& InstallationPaths();
