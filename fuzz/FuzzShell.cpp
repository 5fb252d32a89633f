#include "fuzz/FuzzShell.h"

#include <filesystem>
#include <fstream>

#include "app/ShellForms.h"
#include "mainwindow/uMain.h"
#include "platform/browser/BrowserRuntime.h"
#include "protect/Encode.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "tests/unit/support/TempFolder.h"

namespace {

// A program folder laid out as an installation, made once per process and
// removed at its exit.
class ProgramFolder : public TempFolder {
 public:
  ProgramFolder() {
    std::filesystem::create_directories(DataFolder());
    std::ofstream(LoaderPath()).close();  // the runtime module only has to exist
  }
  std::string DataFolder() const { return Path("CustomCache/EBWebView"); }
  std::string LoaderPath() const { return DataFolder() + "/" + platform::kLoaderLibraryName; }
};

const ProgramFolder& Program() {
  static const ProgramFolder folder;
  return folder;
}

}  // namespace

std::string FuzzShell::ServerSettings() {
  return "[sys]\nbul=1\nbu=" + EncodeProtectedText("http://127.0.0.1") + "\n";
}

FuzzShell::FuzzShell(const std::string& settingsIni) {
  Headless().Reset();
  ReadSettingsFrom(IniFile::Parse(settingsIni), Settings());
  app_ = std::make_unique<platform::TApplication>();

  loader_ = std::make_unique<platform::TWVLoader>();
  loader_->UserDataFolder = Program().Path("CustomCache");
  loader_->ReRaiseExceptions = true;
  loader_->LoaderDllPath = Program().LoaderPath();
  platform::GlobalWebView2Loader = loader_.get();
  loader_->StartRuntime();

  CreateShellForms(*app_);
  FMain()->Show();
  Headless().RunPending();
}

FuzzShell::~FuzzShell() {
  // The forms (and their browsers) go before the loader, as at the end of the program.
  app_.reset();
  if (platform::GlobalWebView2Loader == loader_.get()) platform::GlobalWebView2Loader = nullptr;
  loader_.reset();
  Headless().Reset();
}

platform::headless::HeadlessBrowserEngine* FuzzShell::EngineOf(platform::TWVBrowser& browser) {
  return dynamic_cast<platform::headless::HeadlessBrowserEngine*>(browser.Engine());
}
