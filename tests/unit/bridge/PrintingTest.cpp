// "Print": the page settings of each print and the page's printed(...) answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shellwindow/LogEpisodes.h"
#include "bridge/Printing.h"
#include "platform/headless/HeadlessLog.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using platform::COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE;
using platform::COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT;
using platform::COREWEBVIEW2_PRINT_STATUS;

const std::string kOk = R"(printed("ok"))";
const std::string kFailed = R"(printed("打印时出现错误，请检查"))";

class PrintingTest : public BridgeTest {};

TEST_F(PrintingTest, PrintsWithZeroMarginsNoHeaderAndThePrintersPaper) {
  SendFromMain(R"({"do":"Print"})");
  Headless().RunPending();
  ASSERT_EQ(MainEngine().printJobs.size(), 1u);
  const platform::TCoreWebView2PrintSettings& job = MainEngine().printJobs[0];
  EXPECT_EQ(job.Orientation, COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT);
  EXPECT_EQ(job.MarginTop, 0);
  EXPECT_EQ(job.MarginBottom, 0);
  EXPECT_EQ(job.MarginLeft, 0);
  EXPECT_EQ(job.MarginRight, 0);
  EXPECT_FALSE(job.ShouldPrintHeaderAndFooter);
  EXPECT_EQ(job.HeaderTitle, "");
  EXPECT_EQ(job.FooterUri, "");
  EXPECT_EQ(job.PageHeight, 0);  // the printer's own paper
  EXPECT_EQ(job.PageWidth, 0);
  EXPECT_EQ(CallsOf(MainEngine(), "printed"), std::vector<std::string>{kOk});
}

TEST_F(PrintingTest, ThePageHearsTheJobsRealOutcome) {
  struct Case {
    COREWEBVIEW2_PRINT_STATUS status;
    std::string answer;
  };
  const Case cases[] = {
      {platform::COREWEBVIEW2_PRINT_STATUS_SUCCEEDED, kOk},
      {platform::COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE, kFailed},
      {platform::COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR, kFailed},
  };
  MainEngine().completePrintsAtOnce = false;
  for (const Case& c : cases) {
    MainEngine().scripts.clear();
    SendFromMain(R"({"do":"Print"})");
    Headless().RunPending();
    EXPECT_TRUE(CallsOf(MainEngine(), "printed").empty()) << "answered before the job ended";
    platform::headless::ClearLoggedEvents();
    MainEngine().CompletePrint(c.status);
    EXPECT_EQ(CallsOf(MainEngine(), "printed"), std::vector<std::string>{c.answer}) << c.status;
    // The support log has the outcome, and nothing of the page.
    const auto& logged = platform::headless::LoggedEvents();
    ASSERT_EQ(logged.size(), 1u) << c.status;
    EXPECT_EQ(logged[0].event, c.answer == kOk ? "printed" : "print-failed") << c.status;
  }
}

TEST_F(PrintingTest, OrientationFollowsPlOnEveryPrint) {
  struct Case {
    const char* params;
    platform::COREWEBVIEW2_PRINT_ORIENTATION orientation;
  };
  // In this order: a print without "pl" after a landscape one is portrait again.
  const Case cases[] = {
      {R"({"pl":1})", COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE},
      {R"({})", COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT},
      {R"({"pl":true})", COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE},
      {R"({"pl":0})", COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT},
      {R"({"pl":"2"})", COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE},
      {R"({"pl":false})", COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT},
      {R"({"pl":-1})", COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE},
      {R"({"pl":"x"})", COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT},
      {R"({"pl":0.7})", COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE},
      {R"({"pl":null})", COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT},
  };
  for (const Case& c : cases) {
    SendFromMain(Message("Print", nlohmann::json::parse(c.params)));
    ASSERT_FALSE(MainEngine().printJobs.empty());
    EXPECT_EQ(MainEngine().printJobs.back().Orientation, c.orientation) << c.params;
  }
  EXPECT_EQ(MainEngine().printJobs.size(), std::size(cases));
}

TEST_F(PrintingTest, PrintFromAChildPrintsAndAnswersInTheChild) {
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  SendFrom(*child, Message("Print", {{"pl", 1}}));
  Headless().RunPending();
  ASSERT_EQ(EngineOf(*child).printJobs.size(), 1u);
  EXPECT_EQ(EngineOf(*child).printJobs[0].Orientation, COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE);
  EXPECT_EQ(CallsOf(EngineOf(*child), "printed"), std::vector<std::string>{kOk});
  EXPECT_TRUE(MainEngine().printJobs.empty());
  EXPECT_TRUE(CallsOf(MainEngine(), "printed").empty());
  // The main window's print settings were not touched.
  EXPECT_EQ(Main().WVBrowser1.PrintSettings().Orientation, COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT);
}

TEST_F(PrintingTest, AJobEndingAfterItsWindowClosedAnswersNobody) {
  TFWIN* child = OpenChild(nlohmann::json::object());
  ASSERT_NE(child, nullptr);
  EngineOf(*child).completePrintsAtOnce = false;
  SendFrom(*child, R"({"do":"Print"})");
  SendFrom(*child, R"({"do":"close"})");
  platform::headless::ClearLoggedEvents();
  Headless().RunPending();  // the window goes with its browser; the print system reports after
  // The job did end (its outcome is in the support log), and no page heard of it.
  const auto& logged = platform::headless::LoggedEvents();
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const auto& line) { return line.event == "printed"; }),
            1);
  for (const platform::headless::HeadlessBrowserEngine* engine : Headless().engines) {
    EXPECT_TRUE(CallsOf(*engine, "printed").empty());
  }
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

// The answer goes to the document that asked and to no other: a page that
// has gone before the job ended never hears of it, nor does the page that
// replaced it, even once that page has loaded.
TEST_F(PrintingTest, TheAnswerGoesOnlyToTheDocumentThatAsked) {
  enum class Meanwhile { kNothing, kNavigated, kReloaded, kRecovered };
  struct Case {
    const char* what;
    Meanwhile meanwhile;
    bool answered;
  };
  const Case cases[] = {
      {"nothing happened", Meanwhile::kNothing, true},
      {"the page navigated", Meanwhile::kNavigated, false},
      {"the page reloaded", Meanwhile::kReloaded, false},
      {"its web process ended and the window recovered", Meanwhile::kRecovered, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainEngine().completePrintsAtOnce = false;
    MainEngine().SimulateDOMContentLoaded();
    MainEngine().scripts.clear();
    SendFromMain(R"({"do":"Print"})");
    Headless().RunPending();
    switch (c.meanwhile) {
      case Meanwhile::kNothing:
        break;
      case Meanwhile::kNavigated:
        MainEngine().SimulateNavigationStarting(std::string(kServer) + "/next.html");
        break;
      case Meanwhile::kReloaded:
        MainEngine().SimulateNavigationStarting(MainEngine().CurrentUri());
        break;
      case Meanwhile::kRecovered:
        MainEngine().SimulateProcessFailed();
        Headless().RunPending();
        break;
    }
    platform::headless::ClearLoggedEvents();
    MainEngine().CompletePrint(platform::COREWEBVIEW2_PRINT_STATUS_SUCCEEDED);
    MainEngine().SimulateDOMContentLoaded();  // the next document, if any, loads
    Headless().RunPending();
    EXPECT_EQ(CallsOf(MainEngine(), "printed").size(), c.answered ? 1u : 0u);
    const auto& logged = platform::headless::LoggedEvents();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const auto& line) { return line.event == "print-answer-dropped"; }),
              c.answered ? 0 : 1);
  }
}

class PrintWithoutBrowserTest : public PrintingTest {
 protected:
  bool StartInSetUp() const override { return false; }
};

// The browser is being created but is not ready: no job starts, and no "ok"
// is ever claimed (the failure answer has no page to go to either).
TEST_F(PrintWithoutBrowserTest, NoJobAndNoSuccessAnswer) {
  CreateShellForms(App());
  Main().Show();  // browser requested; its creation is still pending
  PrintPage(nlohmann::json::object(), Main());
  Headless().RunPending();
  EXPECT_TRUE(MainEngine().printJobs.empty());
  EXPECT_TRUE(CallsOf(MainEngine(), "printed").empty());
  EXPECT_TRUE(Headless().messageBoxes.empty());
}

}  // namespace

// A page printing in a loop, each print failing: its reloads do not start the
// count afresh, the support log has a few lines of each kind and, once the
// loop has stopped for a while, one line with the count.
TEST_F(PrintingTest, APrintLoopWritesAFewLinesAndACountAtItsEnd) {
  MainEngine().printOutcome = platform::COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR;
  platform::headless::ClearLoggedEvents();
  for (int reload = 0; reload < 2; ++reload) {
    MainEngine().SimulateNavigationStarting(MainEngine().CurrentUri());
    MainEngine().SimulateDOMContentLoaded();
    for (int i = 0; i < 100; ++i) SendFromMain(R"({"do":"Print"})");
    Headless().RunPending();
  }
  EXPECT_EQ(CallsOf(MainEngine(), "printed").size(), 200u) << "every Print is answered";
  auto failedLines = [] {
    std::vector<std::string> lines;
    for (const auto& line : platform::headless::LoggedEvents()) {
      if (line.event == "print-failed") lines.push_back(line.detail);
    }
    return lines;
  };
  EXPECT_EQ(failedLines().size(), static_cast<std::size_t>(LogEpisodes::kWrittenAtOnce));
  Headless().AdvanceTime(LogEpisodes::kQuietMs);
  const auto lines = failedLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(LogEpisodes::kWrittenAtOnce) + 1);
  EXPECT_EQ(lines.back(), "197 more in 0 s: the document could not be made or sent");
}
