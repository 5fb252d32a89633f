#pragma once
// Fixture of the shell's behaviour tests: settings at their defaults (or a
// test's own), the forms created as start-up creates them, the main window
// shown and its browser created and set up.
//
//   class MyTest : public ShellTest {};
//   TEST_F(MyTest, ...) { MainEngine().SimulateWebMessage(R"({"do":"Max"})"); ... }
//
// Own settings: override ConfigureSettings (runs before the forms exist), or
// override StartInSetUp to answer false and call StartShell in the test body
// after changing Settings().
#include <functional>
#include <string>

#include "app/ShellForms.h"
#include "childwindow/uwin.h"
#include "dialogs/uMyDialogs.h"
#include "mainwindow/uMain.h"
#include "platform/headless/Headless.h"
#include "protect/mnulr.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/ShellPaths.h"
#include "shellwindow/WindowTable.h"
#include "tests/unit/support/HeadlessFixture.h"

// The child window under number (ChildWindows holds windows of any kind).
inline TFWIN* ChildAt(std::int64_t number) { return dynamic_cast<TFWIN*>(ChildWindows[number]); }

class ShellTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    if (HasFatalFailure()) return;
    SetInstallationPaths();
    LoadSettingsText("");
    ConfigureSettings(Settings());
    if (StartInSetUp()) StartShell();
  }

  // The paths start-up would work out for the temporary installation.
  void SetInstallationPaths() {
    ShellPaths paths;
    paths.programFolder = ProgramFolder();
    paths.userDataFolder = Loader().UserDataFolder;
    paths.browserDataFolder = DataFolder();
    paths.loaderLibraryPath = LoaderPath();
    paths.localAssetsFolder = DataFolder() + "/Crashpresd";
    ::SetInstallationPaths(paths);
  }

  // Changes to the default settings, before the forms are created.
  virtual void ConfigureSettings(ShellSettings& /*settings*/) {}
  virtual bool StartInSetUp() const { return true; }

  // Replaces the settings by those of an INI text ("" gives every default).
  static void LoadSettingsText(const std::string& ini) {
    ReadSettingsFrom(IniFile::Parse(ini), Settings());
  }

  // Start-up's part: the main window and the dialog form; the main window is
  // shown (FormShow creates the browser) and the browser's creation is run.
  void StartShell() {
    CreateShellForms(App());
    ASSERT_NE(FMain(), nullptr);
    ASSERT_NE(FMyDialogs, nullptr);
    FMain()->Show();
    Headless().RunPending();
  }

  TFMain& Main() { return *FMain(); }
  TFMyDialogs& Dialogs() { return *FMyDialogs; }

  // The headless engine behind a form's WVBrowser1 (TFMain, TFWIN); the
  // browser must have been created.
  template <class Form>
  static platform::headless::HeadlessBrowserEngine& EngineOf(Form& form) {
    return platform::headless::EngineOf(form.WVBrowser1);
  }
  platform::headless::HeadlessBrowserEngine& MainEngine() { return EngineOf(Main()); }

  // The server address as the shell decodes it from the current settings.
  static std::string ServerAddress() {
    std::string copy;
    WithDecodedAddress([&copy](const std::string& address) { copy = address; }, Settings().sys.bul,
                       Settings().sys.bu);
    return copy;
  }

  // Points the process-wide loader at another one for a scope, for example
  // one never started, whose browser environment is not ready.
  class ScopedLoader {
   public:
    explicit ScopedLoader(platform::TWVLoader* loader) : saved_(platform::GlobalWebView2Loader) {
      platform::GlobalWebView2Loader = loader;
    }
    ~ScopedLoader() { platform::GlobalWebView2Loader = saved_; }
    ScopedLoader(const ScopedLoader&) = delete;
    ScopedLoader& operator=(const ScopedLoader&) = delete;

   private:
    platform::TWVLoader* saved_;
  };

  // Answers the next showings of the shared dialog with answer (click a
  // button, close it, edit the prompt...). Other modal forms are left alone.
  void AnswerDialogs(std::function<void(TFMyDialogs&)> answer) {
    Headless().onModal = [answer = std::move(answer)](platform::TForm& form) {
      if (auto* dialog = dynamic_cast<TFMyDialogs*>(&form)) answer(*dialog);
    };
  }
};
