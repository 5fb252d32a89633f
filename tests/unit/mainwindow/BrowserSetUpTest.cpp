// The main browser's set-up, navigation completion, injected script and the
// window messages the main window handles.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/Speech.h"
#include "platform/headless/HeadlessLog.h"
#include "platform/system/Process.h"
#include "protect/Encode.h"
#include "shellwindow/PageScripts.h"
#include "shellwindow/WindowMessages.h"
#include "tests/unit/support/ShellFixture.h"

namespace {

using platform::COREWEBVIEW2_WEB_ERROR_STATUS;

class BrowserSetUpTest : public ShellTest {};

std::vector<std::string> Tail(const std::vector<std::string>& all, std::size_t count) {
  if (all.size() < count) return all;
  return {all.end() - static_cast<std::ptrdiff_t>(count), all.end()};
}

TEST_F(BrowserSetUpTest, SetsUpTheBrowserInItsOrder) {
  const std::string assets = DataFolder() + "/Crashpresd";
  const std::vector<std::string> expected = {
      "ApplySettings",  // user agent, before anything is loaded
      "Navigate " + ServerAddress(),
      "ApplySettings",  // status bar
      "ApplySettings",  // password autosave
      "ApplySettings",  // general autofill
      "ApplySettings",  // script dialogs
      "ApplySettings",  // developer tools
      "ClearBrowsingData 4096",
      "ClearBrowsingData 64",
      "FitToHost",
      "SetVirtualHostNameToFolderMapping local.assets=" + assets + ":1",
  };
  EXPECT_EQ(Tail(MainEngine().operations, expected.size()), expected);
  EXPECT_EQ(MainEngine().navigations, std::vector<std::string>{ServerAddress()});

  const platform::TCoreWebView2Settings& settings = MainEngine().settings;
  EXPECT_EQ(settings.UserAgent, "Tembrix Duranol");
  EXPECT_FALSE(settings.IsStatusBarEnabled);
  EXPECT_FALSE(settings.IsPasswordAutosaveEnabled);
  EXPECT_FALSE(settings.IsGeneralAutofillEnabled);
  EXPECT_FALSE(settings.AreDefaultScriptDialogsEnabled);
  EXPECT_FALSE(settings.AreDevToolsEnabled);
}

TEST_F(BrowserSetUpTest, PrintingKeepsThePrintersPaperWithoutHeaderOrFooter) {
  const platform::TCoreWebView2PrintSettings& print = Main().WVBrowser1.PrintSettings();
  EXPECT_EQ(print.PageWidth, 0);
  EXPECT_EQ(print.PageHeight, 0);
  EXPECT_FALSE(print.ShouldPrintHeaderAndFooter);
  EXPECT_EQ(print.HeaderTitle, "");
  EXPECT_EQ(print.FooterUri, "");
}

class BrowserSetUpSettingsTest : public ShellTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

TEST_F(BrowserSetUpSettingsTest, DeveloperToolsFollowRMenu) {
  Settings().sys.rMenu = kRMenuEnabledMarker;
  StartShell();
  EXPECT_TRUE(MainEngine().settings.AreDevToolsEnabled);
}

// Pages of local.assets may drive the shell: a folder another user could add
// to is not served.
TEST_F(BrowserSetUpSettingsTest, AssetsOthersCouldWriteAreNotServed) {
  const std::string assets = DataFolder() + "/Crashpresd";
  std::filesystem::create_directories(assets);
  ASSERT_EQ(chmod(assets.c_str(), 0777), 0);
  StartShell();
  for (const std::string& operation : MainEngine().operations)
    EXPECT_EQ(operation.find("SetVirtualHostNameToFolderMapping"), std::string::npos) << operation;
  bool logged = false;
  for (const auto& line : platform::headless::LoggedEvents())
    logged |= line.event == "local-assets-untrusted" &&
              line.detail.find("Crashpresd may be written by everyone") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(BrowserSetUpSettingsTest, NavigatesToTheDecodedAddressAsItIs) {
  Settings().sys.bul = 1;
  Settings().sys.bu = EncodeProtectedText("http://127.0.0.1");
  StartShell();
  EXPECT_EQ(MainEngine().navigations,
            std::vector<std::string>{"http://127.0.0.1" + SelectorEnding(1)});
}

TEST_F(BrowserSetUpSettingsTest, AnUndecodableAddressStopsTheSetUpAndIsReported) {
  Settings().sys.bul = 1;
  Settings().sys.bu = "1";  // too short to be a protected text
  StartShell();
  EXPECT_EQ(Headless().messageBoxes, std::vector<std::string>{kErrTextTooShort});
  ASSERT_FALSE(platform::headless::LoggedEvents().empty());
  EXPECT_EQ(platform::headless::LoggedEvents().back().event, "error-shown");
  EXPECT_EQ(platform::headless::LoggedEvents().back().detail, kErrTextTooShort);
  EXPECT_TRUE(MainEngine().navigations.empty());
  EXPECT_EQ(MainEngine().settings.UserAgent, "Tembrix Duranol");
  EXPECT_TRUE(MainEngine().settings.IsStatusBarEnabled);  // later steps skipped
  EXPECT_TRUE(MainEngine().clearedData.empty());
  EXPECT_TRUE(MainEngine().hostMappings.empty());
  EXPECT_TRUE(Main().Panel1.Visible);
  EXPECT_EQ(Main().Panel1.Caption.Get(), "正在加载中\n\r敬请稍候....");
}

// --- navigation completed ---

class NavigationCompletedTest : public ShellTest {};

TEST_F(NavigationCompletedTest, ANewerSuccessStartsTheWaitAgain) {
  MainEngine().SimulateNavigationCompleted(true);
  Headless().AdvanceTime(600);
  MainEngine().SimulateNavigationCompleted(true);
  Headless().AdvanceTime(600);
  EXPECT_TRUE(Main().Panel1.Visible);
  Headless().AdvanceTime(400);
  EXPECT_FALSE(Main().Panel1.Visible);
  EXPECT_FALSE(Headless().HasTimers());
}

// The splash panel goes flash.wait ms after a successful navigation, on a
// timer (the window is never blocked); no wait hides it at once.
class SplashWaitTest : public ShellTest, public testing::WithParamInterface<int> {
 protected:
  void ConfigureSettings(ShellSettings& settings) override { settings.flash.wait = GetParam(); }
};

TEST_P(SplashWaitTest, SuccessHidesTheSplashAfterTheWait) {
  const int wait = GetParam();
  MainEngine().SimulateNavigationCompleted(true);
  if (wait > 0) {
    Headless().AdvanceTime(wait - 1);
    EXPECT_TRUE(Main().Panel1.Visible);
    Headless().AdvanceTime(1);
  }
  EXPECT_FALSE(Main().Panel1.Visible);
  EXPECT_FALSE(Headless().HasTimers());
  EXPECT_TRUE(Headless().sleeps.empty());
}

INSTANTIATE_TEST_SUITE_P(Waits, SplashWaitTest, testing::Values(1000, 3000, 1, 0, -5));

// The splash handles the pending messages on its way out; a Home among them
// shows it again for its own navigation, which the splash's going must not
// undo (with no wait it goes inside the completion, a Home already posted).
class NoSplashWaitTest : public ShellTest {
 protected:
  void ConfigureSettings(ShellSettings& settings) override { settings.flash.wait = 0; }
};

TEST_F(NoSplashWaitTest, AHomeHandledAsTheSplashGoesKeepsItForTheHomeNavigation) {
  platform::PostMessage(Main().Handle(), WM_GOHOME, 1, 0);
  MainEngine().SimulateNavigationCompleted(true);
  EXPECT_EQ(MainEngine().navigations, std::vector<std::string>(2, ServerAddress()));
  EXPECT_TRUE(Main().Panel1.Visible);

  MainEngine().SimulateNavigationCompleted(true);
  EXPECT_FALSE(Main().Panel1.Visible);
}

TEST_F(NavigationCompletedTest, FailureLoadsTheOfflinePageWhoseOwnSuccessHidesTheSplash) {
  using enum platform::COREWEBVIEW2_WEB_ERROR_STATUS;
  for (COREWEBVIEW2_WEB_ERROR_STATUS status :
       {COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN,
        COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID,
        COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED}) {
    SCOPED_TRACE(status);
    MainEngine().htmlDocuments.clear();
    Main().Panel1.Visible = true;
    MainEngine().SimulateNavigationCompleted(false, status);
    EXPECT_EQ(MainEngine().htmlDocuments, std::vector<std::string>{BuildOfflinePage("#58f")});
    EXPECT_TRUE(Main().Panel1.Visible);
    EXPECT_FALSE(Headless().HasTimers());

    MainEngine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(1000);
    EXPECT_FALSE(Main().Panel1.Visible);
  }
}

// Support reads the failure and its status; the address never reaches the log.
TEST_F(NavigationCompletedTest, FailureIsLoggedWithItsStatusButNoAddress) {
  platform::headless::ClearLoggedEvents();
  MainEngine().SimulateNavigationCompleted(
      false, platform::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE);
  MainEngine().SimulateNavigationCompleted(
      false, platform::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);  // replaced: no line
  const auto& logged = platform::headless::LoggedEvents();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, platform::LogLevel::Warning);
  EXPECT_EQ(logged[0].event, "navigation-failed");
  EXPECT_EQ(logged[0].detail,
            "main window, status " +
                std::to_string(platform::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE));
  const std::string host = "127.0.0.1";
  EXPECT_EQ(logged[0].detail.find(host), std::string::npos);
}

TEST_F(NavigationCompletedTest, AbortedNavigationChangesNothing) {
  MainEngine().SimulateNavigationCompleted(
      false, platform::COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
  EXPECT_TRUE(MainEngine().htmlDocuments.empty());
  EXPECT_FALSE(Headless().HasTimers());
  Headless().AdvanceTime(5000);
  EXPECT_TRUE(Main().Panel1.Visible);
}

// --- window messages ---

class MainWindowMessagesTest : public ShellTest {};

TEST_F(MainWindowMessagesTest, GoHomeNavigatesToTheServerAndShowsTheSplash) {
  MainEngine().SimulateNavigationCompleted(true);
  Headless().AdvanceTime(1000);
  ASSERT_FALSE(Main().Panel1.Visible);

  platform::PostMessage(Main().Handle(), WM_GOHOME, 1, 0);
  Headless().RunPending();
  EXPECT_EQ(MainEngine().navigations, std::vector<std::string>(2, ServerAddress()));
  EXPECT_TRUE(Main().Panel1.Visible);
}

// Home while an earlier load's splash wait runs (Home pressed twice, or the
// offline page's retry pressed soon after it loaded): the splash stays until
// the home navigation itself has completed and waited.
TEST_F(MainWindowMessagesTest, GoHomeDuringTheSplashWaitKeepsTheSplashForTheHomeNavigation) {
  struct Case {
    const char* how;
    bool offline;   // the earlier load failed and the offline page loaded instead
    int homeAfter;  // ms after the earlier load completed
  };
  const Case cases[] = {
      {"home at once", false, 0},
      {"home within the wait", false, 400},
      {"home just before the wait ends", false, 999},
      {"retry on the offline page", true, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    if (c.offline) {
      MainEngine().SimulateNavigationCompleted(
          false, platform::COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE);
    }
    MainEngine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(c.homeAfter);
    platform::PostMessage(Main().Handle(), WM_GOHOME, 1, 0);
    Headless().RunPending();
    ASSERT_TRUE(Main().Panel1.Visible);

    Headless().AdvanceTime(5000);  // the home navigation is still loading
    EXPECT_TRUE(Main().Panel1.Visible);

    MainEngine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(999);
    EXPECT_TRUE(Main().Panel1.Visible);
    Headless().AdvanceTime(1);
    EXPECT_FALSE(Main().Panel1.Visible);
  }
}

TEST_F(MainWindowMessagesTest, SpeakTextSpeaksThePendingTextWithTheVoice) {
  SpeakText = "请缴费";
  platform::PostMessage(Main().Handle(), WM_SPEAKTEXT, 1, 0);
  Headless().RunPending();
  EXPECT_EQ(Headless().spokenTexts, std::vector<std::string>{"请缴费"});
}

}  // namespace
