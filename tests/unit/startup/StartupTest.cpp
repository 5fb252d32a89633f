// The start-up sequence in this process, with forms of the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Startup.h"
#include "platform/browser/WVLoader.h"
#include "platform/headless/Headless.h"
#include "platform/system/InstanceGuard.h"
#include "settings/Settings.h"
#include "tests/unit/startup/ScopedLockFolder.h"
#include "tests/unit/support/TempFolder.h"

namespace {

using platform::headless::HeadlessBackend;

struct PathCase {
  const char* programFolder;
  const char* instanceName;
  const char* loaderLibraryPath;
};

class PathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathsTest, PathsAndInstanceNameComeFromTheProgramFolder) {
  ShellPaths paths = PathsFor(GetParam().programFolder);
  EXPECT_EQ(paths.instanceName, GetParam().instanceName);
  EXPECT_EQ(paths.loaderLibraryPath, GetParam().loaderLibraryPath);
  EXPECT_EQ(paths.userDataFolder, std::string(GetParam().programFolder) + "/CustomCache");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathsTest,
    ::testing::Values(
        PathCase{"/opt/Fee Station/Shell", "optFeeStationShell",
                 "/opt/Fee Station/Shell/CustomCache/EBWebView/WebView2Loader64.so"},
        PathCase{"/srv/D:\\a b", "srvDab",
                 "/srv/D:\\a b/CustomCache/EBWebView/WebView2Loader64.so"},
        PathCase{"/srv/Dab", "srvDab", "/srv/Dab/CustomCache/EBWebView/WebView2Loader64.so"},
        PathCase{"/Opt/Shell", "OptShell", "/Opt/Shell/CustomCache/EBWebView/WebView2Loader64.so"},
        PathCase{"/", "", "//CustomCache/EBWebView/WebView2Loader64.so"}));

// One installation in a temporary folder; the executable's path is only a
// name in it (the sequence looks at its folder alone).
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Backend().Reset();
    std::filesystem::create_directories(DataFolder());
    Settings() = ShellSettings{};
  }
  void TearDown() override { Backend().Reset(); }

  static HeadlessBackend& Backend() { return HeadlessBackend::Instance(); }
  std::string ProgramFolder() const { return program.Root() + "/Fee Station"; }
  std::string DataFolder() const { return ProgramFolder() + "/CustomCache/EBWebView"; }
  std::string Executable() const { return ProgramFolder() + "/station-shell"; }
  void InstallLoaderLibrary() { std::ofstream(DataFolder() + "/WebView2Loader64.so").close(); }
  void WriteSettings(const std::string& text) {
    std::ofstream(DataFolder() + "/WebView2Setting") << text;
  }

  // Forms of the test: one main form that records what start-up had done
  // by the time the forms were made, and closes itself when shown.
  FormsFactory RecordingForms() {
    return [this](platform::TApplication& app) {
      formsMade = true;
      titleWhenFormsMade = Backend().applicationTitle;
      loaderReadyWhenFormsMade =
          platform::GlobalWebView2Loader && platform::GlobalWebView2Loader->RuntimeReady();
      if (platform::GlobalWebView2Loader) {
        userDataFolder = platform::GlobalWebView2Loader->UserDataFolder;
        reRaise = platform::GlobalWebView2Loader->ReRaiseExceptions;
      }
      auto* main = app.CreateForm<platform::TForm>(nullptr, "FMain");
      main->OnShow = [this](platform::TForm& form) {
        mainShown = true;
        platform::headless::HeadlessBackend::Instance().Post([&form] { form.Close(); });
      };
    };
  }

  TempFolder runtimeDir;
  ScopedLockFolder lockFolder{runtimeDir.Root()};
  TempFolder program;
  bool formsMade = false;
  bool mainShown = false;
  bool loaderReadyWhenFormsMade = false;
  bool reRaise = false;
  std::string titleWhenFormsMade;
  std::string userDataFolder;
};

TEST_F(StartupTest, MissingLoaderLibraryStopsBeforeTheSettingsAreRead) {
  std::filesystem::create_directories(DataFolder() + "/WebView2Setting");  // unreadable settings
  Settings().flash.text = "untouched";
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"文件已被破坏，请重新安装"}));
  EXPECT_EQ(Settings().flash.text, "untouched");
  EXPECT_FALSE(formsMade);
  EXPECT_EQ(Backend().applicationTitle, "");
}

TEST_F(StartupTest, LoaderLibraryBesideTheExecutableDoesNotCount) {
  std::ofstream(ProgramFolder() + "/WebView2Loader64.so").close();
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"文件已被破坏，请重新安装"}));
}

TEST_F(StartupTest, UnreadableSettingsAreReportedAndTheLoopEndsAtOnce) {
  InstallLoaderLibrary();
  std::filesystem::create_directories(DataFolder() + "/WebView2Setting");
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"出现致命错误，请重新打开或安装"}));
  EXPECT_TRUE(formsMade);  // the remaining steps still run
  EXPECT_EQ(titleWhenFormsMade, "检测站收费系统");
  EXPECT_FALSE(mainShown);  // but the loop ends before it starts
}

TEST_F(StartupTest, RunsTheStepsInOrderAndEndsWhenTheMainFormCloses) {
  InstallLoaderLibrary();  // no settings file: every default, single copy on
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_TRUE(Backend().messageBoxes.empty());
  EXPECT_EQ(titleWhenFormsMade, "检测站收费系统");
  EXPECT_TRUE(loaderReadyWhenFormsMade);
  EXPECT_EQ(userDataFolder, ProgramFolder() + "/CustomCache");
  EXPECT_TRUE(reRaise);
  EXPECT_TRUE(mainShown);
  EXPECT_EQ(platform::GlobalWebView2Loader, nullptr);
  EXPECT_EQ(platform::Application, nullptr);

  // The guard was given back: the name is free again.
  platform::TNamedMutex probe;
  EXPECT_EQ(probe.Create(PathsFor(ProgramFolder()).instanceName),
            platform::TNamedMutex::Outcome::Created);
}

TEST_F(StartupTest, SecondCopyOfTheFolderStopsWithItsMessage) {
  InstallLoaderLibrary();
  platform::TNamedMutex firstCopy;
  ASSERT_EQ(firstCopy.Create(PathsFor(ProgramFolder()).instanceName),
            platform::TNamedMutex::Outcome::Created);
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"只能运行一个程序"}));
  EXPECT_FALSE(formsMade);
}

TEST_F(StartupTest, GuardIsOnlyForTheExactSwitchText) {
  InstallLoaderLibrary();
  platform::TNamedMutex firstCopy;
  ASSERT_EQ(firstCopy.Create(PathsFor(ProgramFolder()).instanceName),
            platform::TNamedMutex::Outcome::Created);
  for (const char* value : {"Yes", "no", ""}) {
    Backend().messageBoxes.clear();
    formsMade = false;
    WriteSettings(std::string("[sys]\nonlyOne=") + value + "\n");
    EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
    EXPECT_TRUE(Backend().messageBoxes.empty()) << value;
    EXPECT_TRUE(formsMade) << value;
  }
}

}  // namespace
