// The start-up sequence. Its steps run in a fixed order; nothing is shown
// before the loader-library check, and every failure ends with exit code 0.
#include "app/Startup.h"

#include <exception>
#include <memory>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/WVLoader.h"
#include "platform/system/InstanceGuard.h"
#include "platform/system/Process.h"
#include "settings/Settings.h"

using platform::ShowMessage;

namespace {

constexpr char kDamagedText[] = "文件已被破坏，请重新安装";
constexpr char kFatalSettingsText[] = "出现致命错误，请重新打开或安装";
constexpr char kOnlyOneText[] = "只能运行一个程序";
constexpr char kApplicationTitle[] = "检测站收费系统";

}  // namespace

std::string InstanceNameFor(const std::string& programFolder) {
  std::string name = programFolder;
  // Colons, then backslashes, then spaces, as the name was always formed;
  // slashes too, so that the name is one file name.
  for (char removed : {':', '\\', ' ', '/'}) std::erase(name, removed);
  return name;
}

ShellPaths PathsFor(const std::string& programFolder) {
  ShellPaths paths;
  paths.programFolder = programFolder;
  paths.userDataFolder = programFolder + "/CustomCache";
  paths.browserDataFolder = programFolder + "/CustomCache/EBWebView";
  paths.loaderLibraryPath = paths.browserDataFolder + "/" + platform::kLoaderLibraryName;
  paths.instanceName = InstanceNameFor(programFolder);
  return paths;
}

int RunShellWith(const std::string& executablePath, const FormsFactory& createForms) {
  // Declared before the application so that it outlives the forms and their
  // browsers, as the component destroys it only after the loop.
  std::unique_ptr<platform::TWVLoader> loader;
  // The application object exists from the start (a settings failure asks
  // it to end), but it shows nothing until the steps below do.
  platform::TApplication application;

  application.RequireDerivedFormResource = true;
  application.Scaled = true;

  const ShellPaths paths = PathsFor(platform::FolderOf(executablePath));

  if (!platform::FileExists(paths.loaderLibraryPath)) {
    ShowMessage(kDamagedText);
    return 0;
  }

  try {
    ReadSettings(SettingsFilePath(paths.programFolder), Settings());
  } catch (const std::exception&) {
    // Start-up goes on with what was read; the loop then ends at once.
    ShowMessage(kFatalSettingsText);
    application.Terminate();
  }

  application.SetTitle(kApplicationTitle);

  platform::TNamedMutex instanceGuard;
  bool guarded = false;
  if (Settings().sys.onlyOne) {
    switch (instanceGuard.Create(paths.instanceName)) {
      case platform::TNamedMutex::Outcome::AlreadyExists:
        ShowMessage(kOnlyOneText);
        return 0;
      case platform::TNamedMutex::Outcome::Created:
        guarded = true;
        break;
      case platform::TNamedMutex::Outcome::Failed:
        break;  // as if no other copy ran
    }
  }

  application.Initialize();

  loader = std::make_unique<platform::TWVLoader>();
  platform::GlobalWebView2Loader = loader.get();
  loader->UserDataFolder = paths.userDataFolder;
  loader->ReRaiseExceptions = true;
  loader->LoaderDllPath = paths.loaderLibraryPath;
  loader->StartRuntime();  // the main window tests readiness when it is shown

  createForms(application);

  application.Run();

  if (guarded) instanceGuard.Release();
  return 0;
}
