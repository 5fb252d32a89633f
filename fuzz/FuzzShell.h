#pragma once
// The shell on the headless backend for the fuzz targets that drive it: the
// settings of an INI text, the main window and the dialog form created as
// start-up creates them, the main window shown and its browser set up. One per
// input, so that no input sees what an earlier one left behind.
#include <memory>
#include <string>

#include "platform/browser/WVLoader.h"
#include "platform/headless/Headless.h"
#include "platform/toolkit/Forms.h"

class FuzzShell {
 public:
  // Settings whose server address is "http://127.0.0.1:17841/tolls" (selector
  // 1), as the demo's.
  static std::string ServerSettings();

  explicit FuzzShell(const std::string& settingsIni);
  ~FuzzShell();
  FuzzShell(const FuzzShell&) = delete;
  FuzzShell& operator=(const FuzzShell&) = delete;

  static platform::headless::HeadlessBackend& Headless() {
    return platform::headless::HeadlessBackend::Instance();
  }
  // The engine behind a form's browser; null while it has none.
  static platform::headless::HeadlessBrowserEngine* EngineOf(platform::TWVBrowser& browser);

 private:
  std::unique_ptr<platform::TApplication> app_;
  std::unique_ptr<platform::TWVLoader> loader_;
};
