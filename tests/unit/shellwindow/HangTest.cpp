// A page whose web process stops answering (a script that never returns) is
// ended once it has not answered for the grace period, and then recovered as
// any end of its process: never while the shell holds the page (in one of
// its dialogs, or behind a modal child).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/HeadlessLog.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using namespace platform;
using platform::headless::HeadlessBrowserEngine;

// The browser's reports come every second while the process does not answer.
constexpr int kReportMs = 1000;
constexpr int kGraceMs = 10 * 1000;

class HangTest : public BridgeTest {
 protected:
  void LoadMainPage() {
    MainEngine().SimulateNavigationCompleted(true);
    Headless().AdvanceTime(Settings().flash.wait);
    ASSERT_FALSE(Main().Panel1.Visible);
  }

  // Reports from engine for ms, one each kReportMs (the first at once).
  static void NotAnswering(HeadlessBrowserEngine& engine, int ms) {
    for (int t = 0; t <= ms; t += kReportMs) {
      if (t > 0) Headless().AdvanceTime(kReportMs);
      engine.SimulateProcessUnresponsive();
    }
  }

  static std::vector<std::string> HangLines() {
    std::vector<std::string> lines;
    for (const auto& e : platform::headless::LoggedEvents()) {
      if (e.event == "web-process-not-responding" || e.event == "web-process-ended") {
        lines.push_back(e.event + ": " + e.detail);
      }
    }
    return lines;
  }
};

TEST_F(HangTest, AMainPageThatNeverAnswersIsEndedAfterTheGraceAndGoesHome) {
  LoadMainPage();
  const std::size_t navigations = MainEngine().navigations.size();
  NotAnswering(MainEngine(), kGraceMs - kReportMs);
  EXPECT_EQ(MainEngine().terminations, 0) << "still within the grace period";
  EXPECT_FALSE(Main().Panel1.Visible);

  Headless().AdvanceTime(kReportMs);
  MainEngine().SimulateProcessUnresponsive();  // the report at the tenth second
  Headless().RunPending();
  EXPECT_EQ(MainEngine().terminations, 1);
  ASSERT_EQ(MainEngine().navigations.size(), navigations + 1);
  EXPECT_EQ(MainEngine().navigations.back(), kServer);
  EXPECT_TRUE(Main().Panel1.Visible) << "home behind the splash";
  EXPECT_EQ(HangLines(), (std::vector<std::string>{
                             "web-process-not-responding: main window",
                             "web-process-not-responding: main window, ended after 10 s",
                             "web-process-ended: main window, reason 2, home loaded again",
                         }));
}

TEST_F(HangTest, APageThatAnswersAgainIsLeftAlone) {
  LoadMainPage();
  NotAnswering(MainEngine(), 5000);
  Headless().AdvanceTime(7000);  // no report: it answered
  NotAnswering(MainEngine(), 8000);
  EXPECT_EQ(MainEngine().terminations, 0);
  NotAnswering(MainEngine(), 2000);
  EXPECT_EQ(MainEngine().terminations, 1) << "ten seconds into its second hang";
}

TEST_F(HangTest, ThreeHangsWithinAMinuteGiveTheOfflinePage) {
  LoadMainPage();
  for (int hang = 0; hang < 3; ++hang) {
    NotAnswering(MainEngine(), kGraceMs);
    Headless().RunPending();
  }
  EXPECT_EQ(MainEngine().terminations, 3);
  EXPECT_EQ(MainEngine().htmlDocuments.size(), 1u) << "the offline page";
}

TEST_F(HangTest, APageInTheShellsDialogIsNeverEnded) {
  LoadMainPage();
  TFWIN* child = OpenChild({{"t", "收费明细"}});
  ASSERT_NE(child, nullptr);
  // The main page waits in an alert for a minute; meanwhile the browser
  // reports both pages (they share their web process) as not answering.
  AnswerDialogs([&](TFMyDialogs& dialog) {
    NotAnswering(MainEngine(), 60 * 1000);
    NotAnswering(EngineOf(*child), 60 * 1000);
    dialog.ModalResult = mrOK;
  });
  MainEngine().SimulateScriptDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "请缴费");
  EXPECT_EQ(MainEngine().terminations, 0);
  EXPECT_EQ(EngineOf(*child).terminations, 0);

  // Answered, a page that still does not answer gets the whole grace period.
  NotAnswering(MainEngine(), kGraceMs - kReportMs);
  EXPECT_EQ(MainEngine().terminations, 0);
  Headless().AdvanceTime(kReportMs);
  MainEngine().SimulateProcessUnresponsive();
  EXPECT_EQ(MainEngine().terminations, 1);
}

TEST_F(HangTest, ThePageBehindAModalChildIsNotEndedButTheChildsOwnHangIs) {
  LoadMainPage();
  int mainEnds = -1;
  int childEnds = -1;
  std::size_t childNavigations = 0;
  Headless().onModal = [&](TForm& form) {
    auto* child = dynamic_cast<TFWIN*>(&form);
    if (child == nullptr) return;
    Headless().RunPending();  // its browser is created and navigates
    EngineOf(*child).SimulateNavigationCompleted(true);
    NotAnswering(MainEngine(), 30 * 1000);
    mainEnds = MainEngine().terminations;
    NotAnswering(EngineOf(*child), kGraceMs);
    childEnds = EngineOf(*child).terminations;
    childNavigations = EngineOf(*child).navigations.size();
    child->ModalResult = mrOK;
  };
  ASSERT_NE(OpenChild({{"m", 1}}), nullptr);
  EXPECT_EQ(mainEnds, 0);
  EXPECT_EQ(childEnds, 1);
  EXPECT_EQ(childNavigations, 2u) << "the child loads its own page again";
}

}  // namespace
