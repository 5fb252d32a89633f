// A web process that ends (crash, kill, memory limit) never leaves a window
// on its last picture: the main window goes home behind its splash (the
// offline page after three ends within a minute), a child loads its own page
// again, and answers meant for a page whose process ended are not lost.
// Also a child whose page fails to load: it shows what failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "childwindow/ErrorPage.h"
#include "platform/headless/HeadlessLog.h"
#include "shellwindow/PageScripts.h"
#include "shellwindow/WindowMessages.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using nlohmann::json;
using namespace platform;

class RecoveryTest : public BridgeTest {
 protected:
  // The main page has loaded and the splash has gone.
  void LoadMainPage() {
    MainEngine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(Settings().flash.wait);
    ASSERT_FALSE(Main().Panel1.Visible);
  }
};

TEST_F(RecoveryTest, MainWindowGoesHomeBehindTheSplashWhateverEndedTheProcess) {
  const COREWEBVIEW2_PROCESS_FAILED_REASON reasons[] = {
      COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
      COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY,  // the web process's memory limit
      COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED,
      COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED,
  };
  for (COREWEBVIEW2_PROCESS_FAILED_REASON reason : reasons) {
    SCOPED_TRACE(reason);
    LoadMainPage();
    const std::size_t before = MainEngine().navigations.size();
    MainEngine().SimulateProcessFailed(reason);
    Headless().RunPending();
    ASSERT_EQ(MainEngine().navigations.size(), before + 1);
    EXPECT_EQ(MainEngine().navigations.back(), kServer);
    EXPECT_TRUE(Main().Panel1.Visible);
    EXPECT_TRUE(MainEngine().htmlDocuments.empty());
    EXPECT_TRUE(Headless().messageBoxes.empty());
    EXPECT_FALSE(App().Terminated());
    // The reload's own completion hides the splash as usual.
    MainEngine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(Settings().flash.wait);
    EXPECT_FALSE(Main().Panel1.Visible);
    Headless().AdvanceTime(61 * 1000);  // each end forgotten before the next
  }
}

TEST_F(RecoveryTest, TheOfflinePagesRetryGoesHomeAsUsual) {
  for (int i = 0; i < 3; ++i) MainEngine().SimulateProcessFailed();
  Headless().RunPending();
  ASSERT_EQ(MainEngine().htmlDocuments.size(), 1u);
  MainEngine().NavigateToString(MainEngine().htmlDocuments.back());  // the offline page is shown
  MainEngine().SimulateNavigationCompleted(true);
  Headless().AdvanceTime(Settings().flash.wait);
  const std::size_t navigations = MainEngine().navigations.size();
  SendFromMain(R"({"do":"Home"})");
  Headless().RunPending();
  EXPECT_EQ(MainEngine().navigations.size(), navigations + 1);
  EXPECT_EQ(MainEngine().navigations.back(), kServer);
  EXPECT_TRUE(Main().Panel1.Visible);
}

TEST_F(RecoveryTest, OtherProcessesEndingLeaveThePageAlone) {
  LoadMainPage();
  const std::size_t navigations = MainEngine().navigations.size();
  for (COREWEBVIEW2_PROCESS_FAILED_KIND kind : {
           COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
           COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
           COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED,
       }) {
    MainEngine().SimulateProcessFailed(COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, kind);
  }
  Headless().RunPending();
  EXPECT_EQ(MainEngine().navigations.size(), navigations);
  EXPECT_FALSE(Main().Panel1.Visible);
  // Scripts still reach the page at once.
  Main().WVBrowser1.ExecuteScript("x();");
  EXPECT_EQ(MainEngine().scripts.back(), "x();");
}

TEST_F(RecoveryTest, AChildLoadsItsOwnPageAgainAndKeepsItsNumber) {
  TFWIN* child = OpenChild({{"u", "/fee/detail.html"}, {"t", "收费明细"}});
  ASSERT_NE(child, nullptr);
  EngineOf(*child).SimulateNavigationCompleted(true);
  ASSERT_FALSE(child->Panel1.Visible);
  const std::int32_t number = child->Tag;
  const std::size_t mainNavigations = MainEngine().navigations.size();

  EngineOf(*child).SimulateProcessFailed(COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY);
  Headless().RunPending();
  EXPECT_EQ(EngineOf(*child).navigations,
            std::vector<std::string>(2, std::string(kServer) + "/fee/detail.html"));
  EXPECT_TRUE(child->Panel1.Visible);
  EXPECT_EQ(child->Tag, number);
  EXPECT_EQ(ChildWindows[number], child);
  EXPECT_EQ(MainEngine().navigations.size(), mainNavigations);  // the main window is left alone
  EngineOf(*child).SimulateNavigationCompleted(true);
  EXPECT_FALSE(child->Panel1.Visible);
}

// Children share the main page's web process: a child whose page takes it
// down as it loads gives up on the third end, and the main page stays.
TEST_F(RecoveryTest, AChildWhosePageKeepsEndingItsProcessGivesUpOnItsErrorPage) {
  LoadMainPage();
  TFWIN* child = OpenChild({{"u", "/fee/crash.html"}});
  ASSERT_NE(child, nullptr);
  for (int i = 0; i < 5; ++i) EngineOf(*child).SimulateProcessFailed();
  Headless().RunPending();
  EXPECT_EQ(EngineOf(*child).navigations.size(), 3u) << "its first load and two reloads";
  EXPECT_EQ(EngineOf(*child).htmlDocuments.size(), 3u)
      << "the error page at the third end and each after";
  EXPECT_EQ(ChildAt(child->Tag), child);
  EXPECT_FALSE(Main().Panel1.Visible);
  EXPECT_TRUE(MainEngine().htmlDocuments.empty());
}

TEST_F(RecoveryTest, AModalChildStaysModalWhileItsPageReloads) {
  bool modalAfter = false;
  std::size_t navigationsAfter = 0;
  Headless().onModal = [&](TForm& form) {
    auto* child = dynamic_cast<TFWIN*>(&form);
    if (child == nullptr) return;
    Headless().RunPending();  // its browser is created and navigates
    EngineOf(*child).SimulateProcessFailed();
    modalAfter = child->IsModal() && child->Visible;
    navigationsAfter = EngineOf(*child).navigations.size();
    child->ModalResult = mrOK;
  };
  ASSERT_NE(OpenChild({{"m", 1}}), nullptr);
  EXPECT_TRUE(modalAfter);
  EXPECT_EQ(navigationsAfter, 2u);
}

TEST_F(RecoveryTest, AnAnswerForAPageWhoseProcessEndedRunsInThePageThatLoadsNext) {
  MainEngine().SimulateDOMContentLoaded();  // the server's page, which opens the child
  TFWIN* child = OpenChild({{"t", "收费明细"}});
  ASSERT_NE(child, nullptr);
  MainEngine().scripts.clear();
  MainEngine().SimulateProcessFailed();
  Headless().RunPending();

  SendFrom(*child, Message("close", {{"ref", 1}, {"val", {{"amount", 280}}}}));
  Headless().RunPending();
  EXPECT_TRUE(CallsOf(MainEngine(), "ref").empty()) << "no page to run it in yet";

  MainEngine().SimulateDOMContentLoaded();
  EXPECT_EQ(MainEngine().scripts,
            (std::vector<std::string>{kInjectedPageScript, R"(ref({"amount":280});)"}));

  // Once a page has loaded, scripts go straight to it again.
  MainEngine().SimulateDOMContentLoaded();
  EXPECT_EQ(MainEngine().scripts.size(), 3u);
}

// Answers held for a page whose process ended run only in a document of
// that page's origin; the offline page, a child's error page or a page of
// another site gets none (each drop is logged), and a page that keeps
// sending while its process is gone holds at most so many, so much.
TEST_F(RecoveryTest, HeldAnswersRunOnlyInADocumentOfTheOriginThatEnded) {
  const std::string big(400 * 1024, 'x');
  struct Case {
    const char* what;
    std::string next;  // the document that loads after the end ("" for the offline page)
    int ends = 1;
    int scripts = 1;
    std::string script = R"(ref({"amount":280});)";
    std::size_t run;  // how many of them run there
  };
  const Case cases[] = {
      {"the server's page again", std::string(kServer) + "/index.html", 1, 1, "ref(1);", 1},
      {"the server's origin in other letters", "HTTP://127.0.0.1:17841/tolls/", 1, 1, "ref(1);", 1},
      {"the offline page", kStringDocumentSource, 1, 1, "ref(1);", 0},
      {"another site after a redirect", "http://127.0.0.1:9/login", 1, 1, "ref(1);", 0},
      {"the server's host on another port", "http://127.0.0.1:17842/tolls", 1, 1, "ref(1);", 0},
      {"two ends before a page loaded", std::string(kServer) + "/", 2, 1, "ref(1);", 1},
      {"more than the count holds", std::string(kServer) + "/", 1, 300, "ref(1);", 256},
      {"more than the size holds", std::string(kServer) + "/", 1, 3, "ref('" + big + "');", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainEngine().SimulateDOMContentLoaded(std::string(kServer) + "/main.html");
    platform::headless::ClearLoggedEvents();
    for (int i = 0; i < c.ends; ++i) {
      MainEngine().SimulateProcessFailed();
      Headless().RunPending();
    }
    for (int i = 0; i < c.scripts; ++i) Main().WVBrowser1.ExecuteScript(c.script);
    MainEngine().scripts.clear();
    MainEngine().SimulateDOMContentLoaded(c.next);
    EXPECT_EQ(CountScript(MainEngine(), c.script), static_cast<int>(c.run));
    const auto& logged = platform::headless::LoggedEvents();
    const bool dropped = std::any_of(logged.begin(), logged.end(), [](const auto& line) {
      return line.event == "script-dropped";
    });
    EXPECT_EQ(dropped, c.run < static_cast<std::size_t>(c.scripts));
    // Whatever was held is gone: the next document gets nothing more.
    MainEngine().scripts.clear();
    MainEngine().SimulateDOMContentLoaded(std::string(kServer) + "/main.html");
    EXPECT_EQ(CountScript(MainEngine(), c.script), 0);
    Headless().AdvanceTime(61000);  // the ends are forgotten: no case gives up
  }
}

TEST_F(RecoveryTest, AChildsHeldAnswersNeverRunInItsErrorPage) {
  TFWIN* child = OpenChild({{"t", "收费明细"}});
  ASSERT_NE(child, nullptr);
  TFWIN* grandchild = OpenChild({{"t", "明细"}}, child);
  ASSERT_NE(grandchild, nullptr);
  EngineOf(*child).SimulateDOMContentLoaded();
  EngineOf(*child).SimulateProcessFailed();
  Headless().RunPending();
  SendFrom(*grandchild, Message("close", {{"ref", 1}, {"val", {{"amount", 280}}}}));
  Headless().RunPending();
  // The child's page fails to load again: its error page must not get the answer.
  EngineOf(*child).SimulateNavigationCompleted(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT);
  ASSERT_EQ(EngineOf(*child).htmlDocuments.size(), 1u);
  EngineOf(*child).SimulateDOMContentLoaded();
  EXPECT_TRUE(CallsOf(EngineOf(*child), "ref").empty());
}

TEST_F(RecoveryTest, AChildWhosePageFailsShowsWhatFailedNeverTheAddress) {
  struct Case {
    COREWEBVIEW2_WEB_ERROR_STATUS status;
    const char* shows;
  };
  const Case cases[] = {
      {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, "无法连接到服务器"},
      {COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, "无法连接到服务器"},
      {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, "连接服务器超时"},
      {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, "找不到服务器"},
      {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, "服务器的安全证书无效"},
      {COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, "页面加载失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    TFWIN* child = OpenChild({{"u", "/fee/detail.html"}, {"t", "收费明细"}});
    ASSERT_NE(child, nullptr);
    EngineOf(*child).SimulateNavigationCompleted(false, c.status);
    EXPECT_FALSE(child->Panel1.Visible);
    ASSERT_EQ(EngineOf(*child).htmlDocuments.size(), 1u);
    const std::string& page = EngineOf(*child).htmlDocuments[0];
    EXPECT_NE(page.find(c.shows), std::string::npos);
    EXPECT_EQ(page.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(page.find("17841"), std::string::npos);
    EXPECT_EQ(page.find("detail.html"), std::string::npos);
    EXPECT_EQ(page.find("gohome"), std::string::npos) << "no retry for a child";
    EXPECT_EQ(EngineOf(*child).navigations.size(), 1u);
    // The error page's own load is a success and changes nothing more.
    EngineOf(*child).SimulateNavigationCompleted(true);
    EXPECT_EQ(EngineOf(*child).htmlDocuments.size(), 1u);
    child->Close();
    Headless().RunPending();
  }
  EXPECT_TRUE(MainEngine().htmlDocuments.empty()) << "the main window shows no offline page";
}

TEST_F(RecoveryTest, AChildKeepsItsPageWhenTheNavigationWasOnlyReplaced) {
  TFWIN* child = OpenChild({{"t", "收费明细"}});
  ASSERT_NE(child, nullptr);
  EngineOf(*child).SimulateNavigationCompleted(false,
                                               COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
  EngineOf(*child).SimulateNavigationCompleted(true);
  EXPECT_TRUE(EngineOf(*child).htmlDocuments.empty());
  EXPECT_FALSE(child->Panel1.Visible);
}

TEST(ChildErrorPageTest, HttpFailuresNameTheStatusAndColoursStayInTheirRule) {
  EXPECT_EQ(DescribeLoadFailure(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404),
            "服务器返回了错误 (HTTP 404)");
  EXPECT_EQ(DescribeLoadFailure(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200), "页面加载失败");
  const std::string page = BuildChildErrorPage(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 503,
                                               "red}</style><script>alert(1)</script>");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("HTTP 503"), std::string::npos);
  EXPECT_NE(BuildChildErrorPage(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0, "#457569")
                .find("background:#457569"),
            std::string::npos);
}

}  // namespace
