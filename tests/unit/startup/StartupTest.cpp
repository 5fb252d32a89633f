// The start-up sequence in this process, with forms of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/Startup.h"
#include "platform/browser/WVLoader.h"
#include "platform/headless/Headless.h"
#include "platform/headless/HeadlessLog.h"
#include "platform/system/InstanceGuard.h"
#include "platform/system/UserFolders.h"
#include "settings/Settings.h"
#include "settings/ShellPaths.h"
#include "shellwindow/EarlierBrowserData.h"
#include "tests/unit/startup/ScopedLockFolder.h"
#include "tests/unit/support/ScopedEnv.h"
#include "tests/unit/support/TempFolder.h"

namespace {

using platform::headless::HeadlessBackend;

// One row: a program folder with the instance name and loader library path expected from it. The
// pointers refer to string literals, so they stay valid from registration until the test runs.
struct PathCase {
  const char* programFolder;
  const char* instanceName;
  const char* loaderLibraryPath;
};

class PathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathsTest, PathsAndInstanceNameComeFromTheProgramFolder) {
  // The facts say the CustomCache folder is writable, not shared, and that no cache home is known,
  // so the user data folder must stay under the program folder.
  ShellPaths paths =
      PathsFor(GetParam().programFolder,
               {.customCacheWritable = true, .cacheHome = "", .customCacheShared = ""});
  EXPECT_EQ(paths.instanceName, GetParam().instanceName);
  EXPECT_EQ(paths.loaderLibraryPath, GetParam().loaderLibraryPath);
  // The expected path is a plain join without tidying of slashes: the program folder "/" gives
  // "//CustomCache".
  EXPECT_EQ(paths.userDataFolder, std::string(GetParam().programFolder) + "/CustomCache");
}

// The instance name is the folder path without slashes, backslashes, colons and spaces, with
// letter case kept: "/opt/Fee Station/Shell" gives "optFeeStationShell". Different folders can
// share a name, as "/srv/D:\a b" and "/srv/Dab" both give "srvDab", and "/" leaves an empty one.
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

// One row of the choice between program folder and user's cache. The facts are handed in as
// values, so no folder of these names has to exist on the machine running the test.
struct DataFolderCase {
  // Becomes the last part of the test's name, so it must be unique among the rows and made of
  // characters that GoogleTest accepts there, without spaces.
  const char* name;
  const char* programFolder;
  // The rows fill this by position: CustomCache writable, the user's cache home, and the reason
  // why CustomCache counts as shared (empty when it does not).
  DataFolderFacts facts;
  const char* userDataFolder;
};

class DataFolderTest : public ::testing::TestWithParam<DataFolderCase> {};

TEST_P(DataFolderTest, BrowserDataStaysInAWritableProgramFolderElseGoesToTheUsersCache) {
  const DataFolderCase& c = GetParam();
  const ShellPaths paths = PathsFor(c.programFolder, c.facts);
  EXPECT_EQ(paths.userDataFolder, c.userDataFolder);
  // Settings, runtime module and assets are read from the program folder either way.
  EXPECT_EQ(paths.browserDataFolder, std::string(c.programFolder) + "/CustomCache/EBWebView");
}

// A move to the cache gives cache home + "/station-shell/" + instance name: "/home/a/.cache" and
// "/opt/Fee Station/Shell" end in "/home/a/.cache/station-shell/optFeeStationShell". The root
// folder has an empty instance name, so "root" stands in for it. A shared folder moves although it
// is writable, and with no cache home the data stays in the program folder although it is not
// writable.
INSTANTIATE_TEST_SUITE_P(
    Table, DataFolderTest,
    ::testing::Values(DataFolderCase{"CopiedInstallation",
                                     "/home/desk/shell",
                                     {true, "", ""},
                                     "/home/desk/shell/CustomCache"},
                      DataFolderCase{"CopiedInstallationWithACacheHome",
                                     "/srv/shell",
                                     {true, "/home/a/.cache", ""},
                                     "/srv/shell/CustomCache"},
                      DataFolderCase{"SystemInstallation",
                                     "/opt/station-shell",
                                     {false, "/home/a/.cache", ""},
                                     "/home/a/.cache/station-shell/optstation-shell"},
                      DataFolderCase{"AnotherUserOfTheDesk",
                                     "/opt/station-shell",
                                     {false, "/home/b/.cache", ""},
                                     "/home/b/.cache/station-shell/optstation-shell"},
                      DataFolderCase{"TwoInstallationsApart",
                                     "/opt/Fee Station/Shell",
                                     {false, "/home/a/.cache", ""},
                                     "/home/a/.cache/station-shell/optFeeStationShell"},
                      DataFolderCase{"RootFolder",
                                     "/",
                                     {false, "/root/.cache", ""},
                                     "/root/.cache/station-shell/root"},
                      DataFolderCase{"SharedFolderInstallation",
                                     "/srv/shared/shell",
                                     {true, "/home/a/.cache", "may be written by everyone"},
                                     "/home/a/.cache/station-shell/srvsharedshell"},
                      DataFolderCase{"NoHomeKnown",
                                     "/opt/station-shell",
                                     {false, "", ""},
                                     "/opt/station-shell/CustomCache"}),
    [](const ::testing::TestParamInfo<DataFolderCase>& info) {
      return std::string(info.param.name);
    });

// What the running user sees of a folder: the system's permission and the
// folder's own write bits (a folder made read-only stays so for root).
TEST(FolderWritableTest, NeedsAWritableFolder) {
  // Beside the folder itself, a path that does not exist and a regular file must both be refused,
  // the file even though it can be written.
  TempFolder folder;
  EXPECT_TRUE(platform::FolderWritable(folder.Root()));
  EXPECT_FALSE(platform::FolderWritable(folder.Path("missing")));
  EXPECT_FALSE(platform::FolderWritable(folder.Write("file", "x")));
  ASSERT_EQ(chmod(folder.Root().c_str(), 0555), 0);
  EXPECT_FALSE(platform::FolderWritable(folder.Root()));
  // Gives the write permission back, since a user other than root cannot delete the file inside a
  // folder of mode 0555.
  ASSERT_EQ(chmod(folder.Root().c_str(), 0700), 0);
}

struct CacheHomeCase {
  const char* xdgCacheHome;  // nullptr: unset
  const char* home;
  const char* cacheHome;
};

class CacheHomeTest : public ::testing::TestWithParam<CacheHomeCase> {};

TEST_P(CacheHomeTest, FollowsTheXdgRules) {
  // Both variables are set for each row because the answer depends on the pair; leaving one to the
  // surrounding environment would make the result differ between machines.
  ScopedEnv xdg("XDG_CACHE_HOME", GetParam().xdgCacheHome);
  ScopedEnv home("HOME", GetParam().home);
  EXPECT_EQ(platform::UserCacheHome(), GetParam().cacheHome);
}

// An absolute XDG_CACHE_HOME is taken as it stands, without "/.cache" added. Unset, empty or
// relative values fall back to HOME + "/.cache", and a slash at the end of HOME is not doubled:
// "/home/desk/" gives "/home/desk/.cache".
INSTANTIATE_TEST_SUITE_P(
    Table, CacheHomeTest,
    ::testing::Values(CacheHomeCase{nullptr, "/home/desk", "/home/desk/.cache"},
                      CacheHomeCase{nullptr, "/home/desk/", "/home/desk/.cache"},
                      CacheHomeCase{"/var/cache/desk", "/home/desk", "/var/cache/desk"},
                      // a relative XDG_CACHE_HOME is invalid and ignored
                      CacheHomeCase{"cache", "/home/desk", "/home/desk/.cache"},
                      CacheHomeCase{"", "/home/desk", "/home/desk/.cache"}));

struct VersionCase {
  std::vector<const char*> arguments;
  bool answered;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, OnlyVersionIsAnswered) {
  std::ostringstream out;
  EXPECT_EQ(AnswerVersionRequest(GetParam().arguments, out), GetParam().answered);
  // The version macro is joined to its neighbours by the compiler, so it must be a string literal.
  // A request that is not answered must leave the stream empty.
  EXPECT_EQ(out.str(), GetParam().answered ? "station-shell " STATION_SHELL_VERSION "\n" : "");
}

// The argument has to match as a whole: "--versions" begins with "--version" and is still not
// answered.
INSTANTIATE_TEST_SUITE_P(Table, VersionTest,
                         ::testing::Values(VersionCase{{"--version"}, true}, VersionCase{{}, false},
                                           VersionCase{{"--versions"}, false},
                                           VersionCase{{"-v"}, false}));

// One installation in a temporary folder; the executable's path is only a
// name in it (the sequence looks at its folder alone).
class StartupTest : public ::testing::Test {
 protected:
  // Lays out the data folder but no loader library, so a test that wants start-up to get past that
  // check must call InstallLoaderLibrary first.
  void SetUp() override {
    Backend().Reset();
    std::filesystem::create_directories(DataFolder());
    // The settings belong to the whole process; without this, values read by an earlier test would
    // still be there and checks for defaults would depend on test order.
    Settings() = ShellSettings{};
  }
  void TearDown() override { Backend().Reset(); }

  static HeadlessBackend& Backend() { return HeadlessBackend::Instance(); }
  // Keeps the order of logging, so comparing the whole list also proves that no further event came
  // between or after the expected ones.
  static std::vector<std::string> LoggedEventNames() {
    std::vector<std::string> names;
    for (const auto& line : platform::headless::LoggedEvents()) names.push_back(line.event);
    return names;
  }
  // The space in the name means that the instance name differs from the path by more than its
  // slashes.
  std::string ProgramFolder() const { return program.Root() + "/Fee Station"; }
  std::string DataFolder() const { return ProgramFolder() + "/CustomCache/EBWebView"; }
  std::string Executable() const { return ProgramFolder() + "/station-shell"; }
  // An empty file is enough for these tests. The data folder must already exist, as a file stream
  // does not create folders.
  void InstallLoaderLibrary() { std::ofstream(DataFolder() + "/WebView2Loader64.so").close(); }
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // start-up reads it. An existing file is replaced, which lets a test call this once per round.
  void WriteSettings(const std::string& text) {
    std::ofstream(DataFolder() + "/WebView2Setting") << text;
  }

  // Forms of the test: one main form that records what start-up had done
  // by the time the forms were made, and closes itself when shown.
  FormsFactory RecordingForms() {
    // The returned function writes into the fixture through its captured pointer, so the fixture
    // must outlive the run. The values are copied out here because the loader is gone once
    // RunShellWith returns.
    return [this](platform::TApplication& app) {
      formsMade = true;
      titleWhenFormsMade = Backend().applicationTitle;
      loaderMadeWhenFormsMade = platform::GlobalWebView2Loader != nullptr;
      if (platform::GlobalWebView2Loader) {
        userDataFolder = platform::GlobalWebView2Loader->UserDataFolder;
        reRaise = platform::GlobalWebView2Loader->ReRaiseExceptions;
        setAside = platform::GlobalWebView2Loader->SetAsideEarlierData;
        // Joins member and text into one string for a single comparison: "do" and "Print" become
        // "do=Print".
        printCommand = platform::GlobalWebView2Loader->PrintCommandMember + "=" +
                       platform::GlobalWebView2Loader->PrintCommand;
      }
      pathsWhenFormsMade = InstallationPaths();
      auto* main = app.CreateForm<platform::TForm>(nullptr, "FMain");
      main->OnShow = [this](platform::TForm& form) {
        mainShown = true;
        // The runtime opens in the background while the forms are made; the
        // main form's show is where the shell asks for it.
        loaderReadyWhenShown =
            platform::GlobalWebView2Loader && platform::GlobalWebView2Loader->RuntimeReady();
        // Closing is posted instead of done here, so the form finishes showing before it closes.
        // The posted work holds a reference to the form, which must still exist when the loop gets
        // to it.
        platform::headless::HeadlessBackend::Instance().Post([&form] { form.Close(); });
      };
    };
  }

  // The order of these members matters: the lock folder is built from runtimeDir's path, and being
  // destroyed in reverse order it restores the environment variable before the directory is
  // removed.
  TempFolder runtimeDir;
  ScopedLockFolder lockFolder{runtimeDir.Root()};
  TempFolder program;
  // The flags below change only when the test's forms run. A test that starts the shell several
  // times must set the ones it checks back to false before each round.
  bool formsMade = false;
  bool mainShown = false;
  bool loaderMadeWhenFormsMade = false;
  bool loaderReadyWhenShown = false;
  bool reRaise = false;
  std::string titleWhenFormsMade;
  std::string userDataFolder;
  ShellPaths pathsWhenFormsMade;
  bool (*setAside)(platform::DataFolderUse) = nullptr;
  std::string printCommand;  // member=text of the message that takes a print snapshot
};

TEST_F(StartupTest, MissingLoaderLibraryStopsBeforeTheSettingsAreRead) {
  // A directory in place of the settings file would bring up another message and a
  // "settings-unreadable" event if start-up got that far, so their absence proves the order of the
  // steps.
  std::filesystem::create_directories(DataFolder() + "/WebView2Setting");  // unreadable settings
  // A marker that reading the settings would replace, if only by a default.
  Settings().flash.text = "untouched";
  // The result is 0 here as well; a stopped start-up shows in the message box and the log, not in
  // the exit code.
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"文件已被破坏，请重新安装"}));
  EXPECT_EQ(Settings().flash.text, "untouched");
  EXPECT_FALSE(formsMade);
  EXPECT_EQ(Backend().applicationTitle, "");
  EXPECT_EQ(LoggedEventNames(),
            (std::vector<std::string>{"start", "runtime-module-missing", "end"}));
}

TEST_F(StartupTest, LoaderLibraryBesideTheExecutableDoesNotCount) {
  // The library lies one level too high, next to the executable, while the data folder stays
  // without one; the outcome must equal that of a missing library.
  std::ofstream(ProgramFolder() + "/WebView2Loader64.so").close();
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"文件已被破坏，请重新安装"}));
}

// What another user of the folder could have planted is never loaded: the
// module, or a web-process extension beside it.
TEST_F(StartupTest, ARuntimeModuleOthersCouldHavePlantedIsNotLoaded) {
  const struct {
    const char* where;
    std::function<void()> plant;
  } cases[] = {{"module writable by everyone",
                [this] { chmod((DataFolder() + "/WebView2Loader64.so").c_str(), 0666); }},
               {"its folder writable by its group", [this] { chmod(DataFolder().c_str(), 0775); }},
               {"an extension writable by everyone", [this] {
                  // Here the module and its folder keep their strict modes and just the extension
                  // is open to others, so a refusal can come from nothing but the look into
                  // "webprocess".
                  std::filesystem::create_directories(DataFolder() + "/webprocess");
                  const std::string extension = DataFolder() + "/webprocess/Planted.so";
                  std::ofstream(extension).close();
                  chmod(extension.c_str(), 0666);
                }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    Backend().Reset();
    formsMade = false;
    // Each case starts from a new folder; otherwise the open modes or the extension of the case
    // before would cause the refusal and hide a check that no longer works.
    std::filesystem::remove_all(DataFolder());
    std::filesystem::create_directories(DataFolder());
    // Modes are set outright because those of new files depend on the umask: with 002 the folder
    // would be group-writable from the start, which is what the second case tests.
    chmod(DataFolder().c_str(), 0755);
    InstallLoaderLibrary();
    chmod((DataFolder() + "/WebView2Loader64.so").c_str(), 0644);
    c.plant();
    EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
    EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"文件已被破坏，请重新安装"}));
    EXPECT_FALSE(formsMade);
    EXPECT_EQ(LoggedEventNames(),
              (std::vector<std::string>{"start", "runtime-module-untrusted", "end"}));
  }
}

TEST_F(StartupTest, SettingsOthersCouldHaveWrittenAreNotRead) {
  InstallLoaderLibrary();
  // Both values differ from their defaults, so either one showing up after the run would reveal
  // that the file had been read.
  WriteSettings("[sys]\nonlyOne=no\n[flash]\ntext=planted\n");
  const std::string settings = DataFolder() + "/WebView2Setting";
  ASSERT_EQ(chmod(settings.c_str(), 0666), 0);
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_TRUE(Backend().messageBoxes.empty());
  EXPECT_EQ(Settings().flash.text, "正在加载中,敬请稍候....");  // every default
  EXPECT_TRUE(Settings().sys.onlyOne);
  EXPECT_TRUE(mainShown);
  EXPECT_EQ(LoggedEventNames(), (std::vector<std::string>{"start", "settings-untrusted", "end"}));
  const auto& lines = platform::headless::LoggedEvents();
  const auto untrusted = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.event == "settings-untrusted";
  });
  // Stops the test here when the event is absent, as the iterator is dereferenced next.
  ASSERT_NE(untrusted, lines.end());
  EXPECT_NE(untrusted->detail.find("WebView2Setting may be written by everyone"), std::string::npos)
      << untrusted->detail;
}

TEST_F(StartupTest, UnreadableSettingsAreReportedAndTheLoopEndsAtOnce) {
  InstallLoaderLibrary();
  std::filesystem::create_directories(DataFolder() + "/WebView2Setting");
  // Unlike a missing module, unreadable settings do not cut the sequence short: the title is set
  // and the forms are made, then the loop ends without showing the main form.
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"出现致命错误，请重新打开或安装"}));
  EXPECT_TRUE(formsMade);  // the remaining steps still run
  EXPECT_EQ(titleWhenFormsMade, "检测站收费系统");
  EXPECT_FALSE(mainShown);  // but the loop ends before it starts
  EXPECT_EQ(LoggedEventNames(), (std::vector<std::string>{"start", "settings-unreadable", "end"}));
}

TEST_F(StartupTest, SettingsThatAreNoRegularFileTakeTheFailurePath) {
  InstallLoaderLibrary();
  const std::string settings = DataFolder() + "/WebView2Setting";
  // Each kind would trouble a plain read in its own way: opening a fifo without a writer blocks,
  // "/dev/zero" never reaches an end, and the oversize file is regular but too long.
  const struct {
    const char* kind;
    // Must return void for ASSERT_EQ to compile inside it. A failure there leaves just this
    // function, and the case goes on.
    void (*make)(const std::string& path);
  } cases[] = {
      {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"link to an endless device",
       [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }},
      {"oversize",
       [](const std::string& path) {
         // The text starts with valid settings and is followed by 2 << 20 = 2,097,152 semicolons,
         // so its size is the ground for refusal.
         std::ofstream(path) << "[flash]\nwait=1\n" << std::string(2 << 20, ';');
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Backend().Reset();
    formsMade = mainShown = false;
    // Removes the entry itself and does not follow a link, so "/dev/zero" is not touched. In the
    // first round nothing is there, which is no error.
    std::filesystem::remove(settings);
    c.make(settings);
    EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
    EXPECT_EQ(Backend().messageBoxes, (std::vector<std::string>{"出现致命错误，请重新打开或安装"}));
    EXPECT_TRUE(formsMade);
    EXPECT_FALSE(mainShown);
  }
}

TEST_F(StartupTest, RunsTheStepsInOrderAndEndsWhenTheMainFormCloses) {
  InstallLoaderLibrary();  // no settings file: every default, single copy on
  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  EXPECT_TRUE(Backend().messageBoxes.empty());
  EXPECT_EQ(titleWhenFormsMade, "检测站收费系统");
  EXPECT_TRUE(loaderMadeWhenFormsMade);
  EXPECT_TRUE(loaderReadyWhenShown);
  EXPECT_EQ(userDataFolder, ProgramFolder() + "/CustomCache");
  // The forms' paths and the loader must name the same folder, or the shell would look for browser
  // data where the browser does not keep it.
  EXPECT_EQ(pathsWhenFormsMade.userDataFolder, userDataFolder);
  EXPECT_EQ(pathsWhenFormsMade.localAssetsFolder, DataFolder() + "/Crashpresd");
  EXPECT_TRUE(reRaise);
  EXPECT_EQ(setAside, &SetAsideEarlierBrowserData);
  EXPECT_EQ(printCommand, "do=Print");  // as the bridge reads a print
  EXPECT_TRUE(mainShown);
  EXPECT_EQ(LoggedEventNames(), (std::vector<std::string>{"start", "end"}));
  // Both process-wide pointers must be null after the run, as the objects they pointed to lived
  // only as long as it did.
  EXPECT_EQ(platform::GlobalWebView2Loader, nullptr);
  EXPECT_EQ(platform::Application, nullptr);

  // The guard was given back: the name is free again.
  platform::TNamedMutex probe;
  // The lock directory is still the one the run used, so Created means the run released the name,
  // not that the probe looked elsewhere.
  EXPECT_EQ(probe.Create(PathsFor(ProgramFolder()).instanceName),
            platform::TNamedMutex::Outcome::Created);
}

// A system-wide installation: the program folder is read-only, even for root.
TEST_F(StartupTest, ReadOnlyProgramFolderKeepsTheBrowserDataInTheUsersCache) {
  InstallLoaderLibrary();
  WriteSettings("[sys]\nonlyOne=no\n");
  TempFolder cacheHome;
  ScopedEnv xdg("XDG_CACHE_HOME", cacheHome.Root().c_str());
  // Sorted because a directory iterator promises no order; two listings of the same files could
  // otherwise compare as different.
  const auto filesOfTheProgram = [this] {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ProgramFolder()))
      files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = filesOfTheProgram();
  const std::string customCache = ProgramFolder() + "/CustomCache";
  // Only CustomCache loses its write bits. The EBWebView folder in it keeps its own, which must
  // not be enough to keep the browser data here.
  ASSERT_EQ(chmod(customCache.c_str(), 0555), 0);

  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  // Restored straight after the run, before any check that could leave the test early, so that the
  // temporary folder can be removed.
  ASSERT_EQ(chmod(customCache.c_str(), 0755), 0);

  const std::string expected =
      cacheHome.Root() + "/station-shell/" + PathsFor(ProgramFolder()).instanceName;
  EXPECT_EQ(userDataFolder, expected);
  struct stat info {};
  ASSERT_EQ(stat(expected.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: full access for the
  // owner, none for group and others.
  EXPECT_EQ(info.st_mode & 0777, 0700u);  // the user's cookies are the user's
  // Compares paths, not contents: it shows that the run added and removed nothing below the
  // program folder.
  EXPECT_EQ(filesOfTheProgram(), before);
  EXPECT_TRUE(mainShown);
}

// The chosen cache is passed over (a link in place of its folder): the forms
// see the folder the loader was given, not the one chosen first.
TEST_F(StartupTest, ADataFolderPassedOverIsNotTheOneHandedOn) {
  InstallLoaderLibrary();
  WriteSettings("[sys]\nonlyOne=no\n");
  TempFolder cacheHome, home, elsewhere;
  ScopedEnv xdg("XDG_CACHE_HOME", cacheHome.Root().c_str());
  // HOME leads to a folder of the test too, because the second choice is built from it; otherwise
  // the run would write to the real user's cache.
  ScopedEnv homeVariable("HOME", home.Root().c_str());
  // The link occupies the very name start-up would use under the first cache home, so that choice
  // fails although the cache home itself is writable.
  std::filesystem::create_directory_symlink(elsewhere.Root(), cacheHome.Path("station-shell"));
  const std::string customCache = ProgramFolder() + "/CustomCache";
  ASSERT_EQ(chmod(customCache.c_str(), 0555), 0);

  EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
  ASSERT_EQ(chmod(customCache.c_str(), 0755), 0);

  // The second choice is HOME + "/.cache/station-shell/" + instance name, even though
  // XDG_CACHE_HOME is set and absolute.
  const std::string used =
      home.Path(".cache/station-shell/" + PathsFor(ProgramFolder()).instanceName);
  EXPECT_EQ(userDataFolder, used);
  EXPECT_EQ(pathsWhenFormsMade.userDataFolder, used);
  // Passing over a data folder changes the user data folder alone; the program folder handed to
  // the forms stays as it was.
  EXPECT_EQ(pathsWhenFormsMade.programFolder, ProgramFolder());
}

TEST_F(StartupTest, SecondCopyOfTheFolderStopsWithItsMessage) {
  InstallLoaderLibrary();
  // Held by this same process until the test ends, so the guard has to refuse a second holder
  // within one process too. With no settings file, the single-copy switch is at its default, on.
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
  // With the name already taken, each of these values must let the shell start. An empty value
  // therefore differs from a missing settings file, which leaves the guard on, and "Yes" with a
  // capital does not turn it on.
  for (const char* value : {"Yes", "no", ""}) {
    Backend().messageBoxes.clear();
    // Without this, the true left by the round before would satisfy the check below even if no
    // forms were made.
    formsMade = false;
    WriteSettings(std::string("[sys]\nonlyOne=") + value + "\n");
    EXPECT_EQ(RunShellWith(Executable(), RecordingForms()), 0);
    EXPECT_TRUE(Backend().messageBoxes.empty()) << value;
    EXPECT_TRUE(formsMade) << value;
  }
}

}  // namespace
