#pragma once
// Base fixture of the headless tests: a clean headless backend, a fresh
// application object, a temporary program folder laid out as an
// installation (CustomCache/EBWebView with an empty runtime module) and the
// process-wide browser loader started on it.
//
//   class MyTest : public HeadlessTest {};
//   TEST_F(MyTest, ...) { auto* form = App().CreateForm<TMyForm>(nullptr); form->Show();
//                         Headless().RunPending(); ... }
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/WVLoader.h"
#include "platform/headless/Headless.h"
#include "platform/toolkit/Forms.h"

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Headless().Reset();
    app_ = std::make_unique<platform::TApplication>();

    std::string pattern = (std::filesystem::temp_directory_path() / "shell-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    programFolder_ = pattern;
    std::filesystem::create_directories(DataFolder());
    std::ofstream(LoaderPath()).close();  // the runtime module only has to exist

    loader_ = std::make_unique<platform::TWVLoader>();
    loader_->UserDataFolder = programFolder_ + "/CustomCache";
    loader_->ReRaiseExceptions = true;
    loader_->LoaderDllPath = LoaderPath();
    platform::GlobalWebView2Loader = loader_.get();
    loader_->StartRuntime();
  }

  void TearDown() override {
    // The forms (and their browsers) go before the loader, as at the end of
    // the program.
    app_.reset();
    if (platform::GlobalWebView2Loader == loader_.get()) platform::GlobalWebView2Loader = nullptr;
    loader_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(programFolder_, ignored);
    Headless().Reset();
  }

  static platform::headless::HeadlessBackend& Headless() {
    return platform::headless::HeadlessBackend::Instance();
  }
  platform::TApplication& App() { return *app_; }
  platform::TWVLoader& Loader() { return *loader_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  std::string DataFolder() const { return programFolder_ + "/CustomCache/EBWebView"; }
  std::string LoaderPath() const { return DataFolder() + "/" + platform::kLoaderLibraryName; }

 private:
  std::unique_ptr<platform::TApplication> app_;
  std::unique_ptr<platform::TWVLoader> loader_;
  std::string programFolder_;
};
