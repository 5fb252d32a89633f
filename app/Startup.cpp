// The start-up sequence. Its steps run in a fixed order; nothing is shown
// before the loader-library check, and every failure ends with exit code 0.
#include "app/Startup.h"

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/EngineEnvironment.h"
#include "platform/browser/WVLoader.h"
#include "platform/system/InstanceGuard.h"
#include "platform/system/Log.h"
#include "platform/system/Process.h"
#include "platform/system/RunningCopy.h"
#include "platform/system/StartSteps.h"
#include "platform/system/UserFolders.h"
#include "settings/Settings.h"
#include "settings/TrustedFiles.h"
#include "shellwindow/EarlierBrowserData.h"
#include "shellwindow/PageCommands.h"
#include "shellwindow/WindowMessages.h"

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

bool AnswerVersionRequest(std::span<const char* const> arguments, std::ostream& out) {
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == "--version") {
      out << "station-shell " STATION_SHELL_VERSION "\n";
      return true;
    }
  }
  return false;
}

namespace {

// Below a cache home. The instance name is one file name; "/" alone gives an empty one.
std::string UserDataFolderName(const std::string& instanceName) {
  return "station-shell/" + (instanceName.empty() ? std::string("root") : instanceName);
}

}  // namespace

std::string ChooseUserDataFolder(const std::string& programFolder, const std::string& instanceName,
                                 const DataFolderFacts& facts) {
  const bool ownFolder = facts.customCacheWritable && facts.customCacheShared.empty();
  if (ownFolder || facts.cacheHome.empty()) return programFolder + "/CustomCache";
  return facts.cacheHome + "/" + UserDataFolderName(instanceName);
}

std::string PrivateUserDataFolder(const std::string& cacheHome, const std::string& instanceName,
                                  std::string& problems) {
  problems.clear();
  const std::string name = UserDataFolderName(instanceName);
  for (const std::string& root : {cacheHome, platform::HomeCache()}) {
    std::string problem;
    std::string folder = platform::PrivateFolder(root, name, problem);
    if (!folder.empty()) return folder;
    problems += (problems.empty() ? "" : "; ") + problem;
  }
  // The data lives for one run anyway: a new private folder will do.
  std::error_code ec;
  std::string made = (std::filesystem::temp_directory_path(ec) / "station-shell-XXXXXX").string();
  if (!ec && mkdtemp(made.data()) != nullptr) return made;
  problems += "; no private temporary folder either";
  return {};
}

namespace {

// The running copy's main window comes up when a second copy of the folder
// starts (it says so itself, then ends).
std::unique_ptr<platform::RunningCopyListener> ListenForSecondLaunches(
    const platform::TNamedMutex& guard, const std::string& instanceName,
    platform::TApplication& application) {
  if (guard.Folder().empty()) return nullptr;
  return std::make_unique<platform::RunningCopyListener>(
      platform::RunningCopySocketPath(guard.Folder(), instanceName), [&application] {
        // At once, not posted: the asking copy waits for us to be up first.
        if (platform::TForm* main = application.MainForm())
          platform::SendMessage(main->Handle(), WM_SHOWRUNNINGCOPY, 0, 0);
      });
}

void AskRunningCopyToShow(const platform::TNamedMutex& guard, const std::string& instanceName) {
  if (!guard.Folder().empty())
    platform::AskRunningCopyToShow(platform::RunningCopySocketPath(guard.Folder(), instanceName));
}

}  // namespace

ShellPaths PathsFor(const std::string& programFolder, const DataFolderFacts& facts) {
  ShellPaths paths;
  paths.programFolder = programFolder;
  paths.browserDataFolder = programFolder + "/CustomCache/EBWebView";
  paths.loaderLibraryPath = paths.browserDataFolder + "/" + platform::kLoaderLibraryName;
  paths.webProcessFolder = paths.browserDataFolder + "/" + platform::kWebProcessFolderName;
  paths.localAssetsFolder = paths.browserDataFolder + "/Crashpresd";
  paths.instanceName = InstanceNameFor(programFolder);
  paths.userDataFolder = ChooseUserDataFolder(programFolder, paths.instanceName, facts);
  return paths;
}

DataFolderFacts DataFolderFactsFor(const std::string& programFolder) {
  DataFolderFacts facts;
  const std::string customCache = programFolder + "/CustomCache";
  facts.customCacheWritable = platform::FolderWritable(customCache);
  facts.customCacheShared = platform::WhyNotPrivate(customCache);
  if (!facts.customCacheWritable || !facts.customCacheShared.empty()) {
    facts.cacheHome = platform::UserCacheHome();
  }
  return facts;
}

ShellPaths PathsFor(const std::string& programFolder) {
  return PathsFor(programFolder, DataFolderFactsFor(programFolder));
}

namespace {

// Step 1: every form comes with its stored layout and scales with the screen.
void ConfigureApplication(platform::TApplication& application) {
  application.RequireDerivedFormResource = true;
  application.Scaled = true;
}

void LogWhereTheDataGoes(const ShellPaths& paths, const DataFolderFacts& facts) {
  platform::LogEvent(platform::LogLevel::Info, "start",
                     std::string("version " STATION_SHELL_VERSION ", browser data in ") +
                         (paths.DataInProgramFolder() ? "the program folder" : "the user's cache"));
  if (facts.customCacheWritable && !facts.customCacheShared.empty()) {
    // A shared-folder installation: another user could plant or read the data there.
    platform::LogEvent(platform::LogLevel::Warning, "browser-data-folder",
                       "the program folder's CustomCache " + facts.customCacheShared +
                           ": the browser data goes to the user's cache");
  }
}

// Step 3: the module is not opened here. It is loaded into this process
// and its extensions into every web process: only what no other user could
// have planted (settings/TrustedFiles.h) counts as there.
bool RuntimeModulePresent(const ShellPaths& paths) {
  if (!platform::FileExists(paths.loaderLibraryPath)) {
    platform::LogEvent(platform::LogLevel::Warning, "runtime-module-missing");
    ShowMessage(kDamagedText);
    platform::LogEvent(platform::LogLevel::Info, "end", "runtime module missing");
    return false;
  }
  std::string untrusted = WhyNotTrusted(paths.loaderLibraryPath);
  if (untrusted.empty()) untrusted = WhyFolderNotTrusted(paths.webProcessFolder);
  if (untrusted.empty()) return true;
  platform::LogEvent(platform::LogLevel::Warning, "runtime-module-untrusted",
                     untrusted + ": not loaded");
  ShowMessage(kDamagedText);
  platform::LogEvent(platform::LogLevel::Info, "end", "runtime module untrusted");
  return false;
}

// Step 4. Start-up goes on with what was read; the loop then ends at once.
// Settings another user could have written are not read: every default.
void ReadSettingsOrEnd(const ShellPaths& paths, platform::TApplication& application) {
  try {
    const std::string untrusted =
        ReadTrustedSettings(SettingsFilePath(paths.programFolder), Settings());
    if (!untrusted.empty()) {
      platform::LogEvent(platform::LogLevel::Warning, "settings-untrusted",
                         untrusted + ": the defaults are used");
    }
  } catch (const std::exception& error) {
    platform::LogEvent(platform::LogLevel::Warning, "settings-unreadable", error.what());
    ShowMessage(kFatalSettingsText);
    application.Terminate();
  }
}

enum class SingleCopy { kUnguarded, kGuarded, kAnotherCopyRuns };

// Step 6, when the settings ask for one copy per folder.
SingleCopy TakeSingleCopyGuard(platform::TNamedMutex& guard, const ShellPaths& paths) {
  if (!Settings().sys.onlyOne) return SingleCopy::kUnguarded;
  switch (guard.Create(paths.instanceName)) {
    case platform::TNamedMutex::Outcome::AlreadyExists:
      AskRunningCopyToShow(guard, paths.instanceName);
      ShowMessage(kOnlyOneText);
      platform::LogEvent(platform::LogLevel::Info, "end", "another copy runs");
      return SingleCopy::kAnotherCopyRuns;
    case platform::TNamedMutex::Outcome::Created:
      return SingleCopy::kGuarded;
    case platform::TNamedMutex::Outcome::Failed:
      break;  // as if no other copy ran
  }
  return SingleCopy::kUnguarded;
}

// The installation's paths with the browser data folder as it is used. A
// folder of the user's is made private here, once no other copy can stop the
// start: cookies of the station's application live there. When nothing will
// do, the chosen folder stays and the log says why.
ShellPaths WithUsableDataFolder(const ShellPaths& chosen, const DataFolderFacts& facts) {
  if (chosen.DataInProgramFolder()) return chosen;
  std::string problems;
  const std::string folder = PrivateUserDataFolder(facts.cacheHome, chosen.instanceName, problems);
  if (folder != chosen.userDataFolder) {
    platform::LogEvent(
        platform::LogLevel::Warning, "browser-data-folder",
        (folder.empty() ? std::string("none usable: ") : "in " + folder + ": ") + problems);
  }
  ShellPaths used = chosen;
  if (!folder.empty()) used.userDataFolder = folder;
  return used;
}

// Steps 8 and 9. Whether the environment became ready is the main window's
// to test when it is shown.
std::unique_ptr<platform::TWVLoader> StartLoader(const ShellPaths& paths) {
  auto loader = std::make_unique<platform::TWVLoader>();
  platform::GlobalWebView2Loader = loader.get();
  loader->UserDataFolder = paths.userDataFolder;
  loader->ReRaiseExceptions = true;
  loader->LoaderDllPath = paths.loaderLibraryPath;
  loader->FirstBrowserCompositing = Settings().sys.compositing;
  loader->SetAsideEarlierData = &SetAsideEarlierBrowserData;
  loader->PrintCommandMember = kCommandMember;
  loader->PrintCommand = kPrintCommand;
  loader->NoteStartStep = &platform::NoteStartStep;
  return loader;
}

}  // namespace

int RunShellWith(const std::string& executablePath, const FormsFactory& createForms) {
  // Declared before the application so that it outlives the forms and their
  // browsers, as the component destroys it only after the loop.
  std::unique_ptr<platform::TWVLoader> loader;
  // The application object exists from the start (a settings failure asks
  // it to end), but it shows nothing until the steps below do.
  platform::TApplication application;
  ConfigureApplication(application);

  const std::string programFolder = platform::FolderOf(executablePath);
  const DataFolderFacts facts = DataFolderFactsFor(programFolder);
  const ShellPaths chosen = PathsFor(programFolder, facts);
  LogWhereTheDataGoes(chosen, facts);

  if (!RuntimeModulePresent(chosen)) return 0;
  {
    platform::StartStep step("settings");
    ReadSettingsOrEnd(chosen, application);
  }
  // Still the only thread, and the display not open yet.
  platform::PrepareBrowserEngine(Settings().sys.compositing);
  {
    platform::StartStep step("display");
    application.SetTitle(kApplicationTitle);
  }

  platform::TNamedMutex instanceGuard;
  const SingleCopy copy = TakeSingleCopyGuard(instanceGuard, chosen);
  if (copy == SingleCopy::kAnotherCopyRuns) return 0;

  application.Initialize();

  const ShellPaths paths = WithUsableDataFolder(chosen, facts);
  SetInstallationPaths(paths);
  loader = StartLoader(paths);
  {
    platform::StartStep step("forms");
    createForms(application);
  }

  const bool guarded = copy == SingleCopy::kGuarded;
  std::unique_ptr<platform::RunningCopyListener> secondLaunches;
  if (guarded)
    secondLaunches = ListenForSecondLaunches(instanceGuard, paths.instanceName, application);

  // The module loads while the main form is realised, and the form's show
  // opens it. Begun only now: a thread started while the engine's libraries
  // load waits for them (the forms start the voice's), and so would the forms.
  if (!application.Terminated()) loader->StartRuntimeSoon();
  application.Run();

  secondLaunches.reset();
  if (guarded) instanceGuard.Release();
  platform::LogEvent(platform::LogLevel::Info, "end");
  return 0;
}
