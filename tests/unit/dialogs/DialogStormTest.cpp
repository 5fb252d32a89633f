// The desk's boxes as the operator meets them: Escape and Enter keep their
// meaning on every dialog however many come; a storm of boxes of one page
// (across windows, reloads and kinds) is stopped by the shell, said once in
// the support log and in a line of the page's windows, and ends when the
// page has been quiet or on the operator's Home; bursts of refused new
// windows and download notices are one box.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/HeadlessLog.h"
#include "shellwindow/DialogStorm.h"
#include "shellwindow/LogEpisodes.h"
#include "shellwindow/PageBoxes.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using namespace platform;
using headless::HeadlessBrowserEngine;

constexpr auto kAlert = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
constexpr auto kConfirm = COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
constexpr auto kPrompt = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
constexpr char kStopCaption[] = "阻止此页再显示对话框";
// A page that waits a moment after each close, as one that dodges a guard
// of "within a second of the last one" would.
constexpr int kDodgingGapMs = 1050;

using Answer = std::function<void(TFMyDialogs&)>;
void PressKey(TFMyDialogs& d, TDialogKey key) {
  headless::HeadlessBackend::Instance().SimulateKey(d, key);
}
void PressEnter(TFMyDialogs& d) { PressKey(d, TDialogKey::Enter); }
void PressEscape(TFMyDialogs& d) { PressKey(d, TDialogKey::Escape); }

bool OfferShows(TFMyDialogs& d) { return d.BBStop.Showing() || d.BBStop2.Showing(); }

#define EXPECT_THAT_ENDS(text, end) EXPECT_TRUE((text).ends_with(end)) << (text)

std::vector<std::string> Logged(const std::string& event) {
  std::vector<std::string> details;
  for (const auto& line : headless::LoggedEvents()) {
    if (line.event == event) details.push_back(line.detail);
  }
  return details;
}

class DialogStormTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    if (HasFatalFailure()) return;
    LoadPage(MainEngine(), "/fee.html");
  }
  // The engine's page has loaded a document of the server at path.
  static void LoadPage(HeadlessBrowserEngine& engine, const std::string& path) {
    engine.SimulateNavigationStarting(std::string(kServer) + path);
    engine.SimulateDOMContentLoaded();
  }
  // Raises a dialog in engine's page, answered by answer after upMs (the
  // operator's time); records whether it showed and with the offer.
  TCoreWebView2ScriptDialogOpeningEventArgs Raise(HeadlessBrowserEngine& engine,
                                                  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                  const Answer& answer, int upMs = 200) {
    AnswerDialogs([this, answer, upMs](TFMyDialogs& dialog) {
      offers_.push_back(OfferShows(dialog));
      Headless().AdvanceTime(upMs);
      answer(dialog);
    });
    return engine.SimulateScriptDialog(kind, "请缴费", "初值");
  }
  TCoreWebView2ScriptDialogOpeningEventArgs Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                  const Answer& answer, int upMs = 200) {
    return Raise(MainEngine(), kind, answer, upMs);
  }
  // An alert loop answered with Enter, each raised kDodgingGapMs after the
  // last closed, in the engines by turns; answers how many showed.
  int AlertLoop(int count, const std::vector<HeadlessBrowserEngine*>& engines) {
    const std::size_t before = offers_.size();
    for (int i = 0; i < count; ++i) {
      Headless().AdvanceTime(kDodgingGapMs);
      Raise(*engines[static_cast<std::size_t>(i) % engines.size()], kAlert, PressEnter);
    }
    return static_cast<int>(offers_.size() - before);
  }
  static bool NoticeShows(platform::TForm&, TitleStrip& strip, const std::string& text) {
    return strip.plNotice.Showing() && strip.plNotice.Caption.Get() == text;
  }

  std::vector<bool> offers_;  // per showing: whether the offer showed
};

TEST_F(DialogStormTest, EnterAndEscapeKeepTheirMeaningOnEveryDialogOfAQuickRow) {
  struct Step {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    Answer answer;
    bool accepted;
  };
  const Step steps[] = {
      {kConfirm, PressEnter, true},   {kPrompt, PressEscape, false}, {kAlert, PressEnter, true},
      {kConfirm, PressEscape, false}, {kPrompt, PressEnter, true},   {kConfirm, PressEscape, false},
      {kConfirm, PressEnter, true},
  };
  int i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(++i);
    const auto args = Raise(step.kind, step.answer, 50);
    EXPECT_EQ(args.Accepted, step.accepted);
    if (step.kind == kPrompt) {
      EXPECT_EQ(args.ResultText, "初值");
    }
  }
  EXPECT_EQ(offers_, (std::vector<bool>{false, false, false, false, true, true, true}))
      << "every one showed; the offer beside them from the fifth, half a storm";
  EXPECT_TRUE(Logged("page-boxes-stopped").empty());
}

TEST_F(DialogStormTest, TheOfferIsAButtonOfItsOwnBesideTheDialogsButtons) {
  for (int i = 1; i < DialogStorm::kOfferFrom; ++i) Raise(kConfirm, PressEnter);
  Raise(kPrompt, [](TFMyDialogs& d) {
    EXPECT_TRUE(d.BBStop2.Showing());
    EXPECT_EQ(d.BBStop2.Caption.Get(), kStopCaption);
    EXPECT_FALSE(d.BBStop2.Cancel) << "Escape is Cancel's";
    EXPECT_TRUE(d.BBCancal.Cancel);
    // The offer lies beside the buttons, clear of them and of the question.
    EXPECT_LT(d.BBStop2.Left + d.BBStop2.Width, d.BBOK2.Left);
    EXPECT_GE(d.plbb2.Top, d.plmsgquery.Top + d.plmsgquery.Height);
    d.BBOK2.FireClick();
  });
  Raise(kAlert, [](TFMyDialogs& d) {
    EXPECT_TRUE(d.BBStop.Showing());
    EXPECT_EQ(d.BBStop.Caption.Get(), kStopCaption);
    d.BBStop.FireClick();
  });
  // Stopped for the page, in every window of its origin and across its reloads.
  TFWIN* child = OpenChild({{"t", "明细"}, {"w", 40}, {"h", 30}});
  ASSERT_NE(child, nullptr);
  LoadPage(EngineOf(*child), "/detail.html");
  LoadPage(MainEngine(), "/fee.html?again");
  offers_.clear();
  EXPECT_FALSE(Raise(kConfirm, PressEnter).Accepted);
  EXPECT_FALSE(Raise(EngineOf(*child), kConfirm, PressEnter).Accepted);
  EXPECT_TRUE(offers_.empty());
  EXPECT_EQ(Logged("page-boxes-stopped"), std::vector<std::string>{"main window, by the operator"});
  EXPECT_TRUE(NoticeShows(Main(), Main().strip, PageBoxes::kStoppedByOperatorNotice));
}

TEST_F(DialogStormTest, AStormIsStoppedByTheShellHoweverItDodges) {
  struct Case {
    const char* name;
    int windows;   // the main window, and children taking turns with it
    bool reloads;  // the page loads itself again after each dialog
    int upMs;      // the operator's time in each dialog
  };
  const Case cases[] = {
      {"an alert 1.05 s after each close", 1, false, 200},
      {"an operator slow to press Enter", 1, false, 4000},
      {"the main window and a child taking turns", 2, false, 200},
      {"a page that reloads itself after each", 1, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeskBoxes().Reset();
    headless::ClearLoggedEvents();
    offers_.clear();
    std::vector<HeadlessBrowserEngine*> engines{&MainEngine()};
    if (c.windows == 2) {
      TFWIN* child = OpenChild({{"t", "明细"}, {"w", 40}, {"h", 30}});
      ASSERT_NE(child, nullptr);
      LoadPage(EngineOf(*child), "/detail.html");
      engines.push_back(&EngineOf(*child));
    }
    int shown = 0;
    for (int i = 0; i < 40; ++i) {
      Headless().AdvanceTime(kDodgingGapMs);
      if (c.reloads) LoadPage(MainEngine(), "/fee.html?n=" + std::to_string(i));
      const std::size_t before = offers_.size();
      Raise(*engines[static_cast<std::size_t>(i) % engines.size()], kAlert, PressEnter, c.upMs);
      shown += static_cast<int>(offers_.size() - before);
    }
    EXPECT_EQ(shown, DialogStorm::kStormBoxes - 1) << "the operator pressed Enter only so often";
    // In whichever window the storm's last box came; said once.
    ASSERT_EQ(Logged("page-boxes-stopped").size(), 1u);
    EXPECT_THAT_ENDS(Logged("page-boxes-stopped")[0], ", 10 boxes within 20 s");
    EXPECT_TRUE(NoticeShows(Main(), Main().strip, PageBoxes::kStoppedNotice));
    // Refused alerts return, confirms are false, prompts null.
    EXPECT_FALSE(Raise(kConfirm, PressEnter).Accepted);
    const auto prompt = Raise(kPrompt, PressEnter);
    EXPECT_FALSE(prompt.Accepted);
    EXPECT_EQ(prompt.ResultText, "初值");
    // And it cannot hold the operator on it: it is left without a question.
    EXPECT_TRUE(Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, PressEscape).Accepted);
  }
}

TEST_F(DialogStormTest, AStopEndsOnceThePageHasBeenQuietWithOneLineAndItsCount) {
  AlertLoop(DialogStorm::kStormBoxes + 5, {&MainEngine()});
  ASSERT_EQ(Logged("page-boxes-stopped").size(), 1u);
  Headless().AdvanceTime(DialogStorm::kQuietMs - 1);
  EXPECT_TRUE(Logged("page-boxes-resumed").empty());
  EXPECT_TRUE(Main().strip.plNotice.Showing());
  Headless().AdvanceTime(1);
  EXPECT_EQ(Logged("page-boxes-resumed"), std::vector<std::string>{"quiet for 30 s, 6 refused"});
  EXPECT_FALSE(Main().strip.plNotice.Showing());
  offers_.clear();
  EXPECT_TRUE(Raise(kConfirm, PressEnter).Accepted);
  EXPECT_EQ(offers_, std::vector<bool>{false}) << "counted afresh";
}

TEST_F(DialogStormTest, HomeGivesAStoppedPageItsBoxesBackAtOnce) {
  AlertLoop(DialogStorm::kStormBoxes + 2, {&MainEngine()});
  ASSERT_TRUE(NoticeShows(Main(), Main().strip, PageBoxes::kStoppedNotice));
  // The clerk goes on using the page, then presses its Home.
  Headless().AdvanceTime(DialogStorm::kQuietMs / 2);
  SendFromMain(R"({"do":"Home"})");
  Headless().RunPending();
  EXPECT_EQ(Logged("page-boxes-resumed"), std::vector<std::string>{"Home, 3 refused"});
  EXPECT_FALSE(Main().strip.plNotice.Showing());
  LoadPage(MainEngine(), "/fee.html");
  offers_.clear();
  EXPECT_TRUE(Raise(kConfirm, PressEnter).Accepted);
  EXPECT_EQ(offers_, std::vector<bool>{false}) << "counted afresh";
  Headless().AdvanceTime(DialogStorm::kQuietMs);
  EXPECT_EQ(Logged("page-boxes-resumed").size(), 1u) << "said once";
}

TEST_F(DialogStormTest, AStopEndedToMakeRoomSaysSoAndTakesItsLineAway) {
  AlertLoop(DialogStorm::kStormBoxes, {&MainEngine()});
  ASSERT_TRUE(Main().strip.plNotice.Showing());
  // Every origin the desk keeps is stopped, the main window's page longest.
  Headless().AdvanceTime(1000);
  for (std::size_t n = 1; n < DialogStorm::kMostOrigins; ++n) {
    DeskBoxes().StopByOperator("child window", "http://host" + std::to_string(n) + ":81/p.html");
  }
  const std::string newcomer = "http://newcomer:81/p.html";
  ASSERT_EQ(DeskBoxes().Opening("child window", newcomer), DialogStorm::Verdict::kShow);
  DeskBoxes().Closed(newcomer, true);
  EXPECT_EQ(Logged("page-boxes-resumed"),
            std::vector<std::string>{"room for another page, 1 refused"});
  EXPECT_FALSE(Main().strip.plNotice.Showing());
  EXPECT_TRUE(Raise(kConfirm, PressEnter).Accepted);
}

TEST_F(DialogStormTest, AStartAgainLeavesNoTimerToShowABoxBesideOneUp) {
  const std::string page = std::string(kServer) + "/fee.html";
  const auto note = [&page](const std::string& box) {
    DeskBoxes().Note(PageBoxes::Fold::kDownloadNotice, "main window", page, {}, box);
  };
  note("下载完成 a");   // gathered for a moment
  DeskBoxes().Reset();  // a new main window
  note("下载完成 b");
  int up = 0;
  int most = 0;
  Headless().onMessageBox = [&](const std::string&) {
    most = std::max(most, ++up);
    // A note while it is up waits for it, however long the operator takes.
    if (Headless().messageBoxes.size() == 1) {
      note("下载完成 c");
      Headless().AdvanceTime(3 * PageBoxes::kMostGatherMs);
    }
    --up;
  };
  Headless().AdvanceTime(3 * PageBoxes::kMostGatherMs);
  EXPECT_EQ(most, 1) << "never a box on top of another";
  EXPECT_EQ(Headless().messageBoxes, (std::vector<std::string>{"下载完成 b", "下载完成 c"}));
}

TEST_F(DialogStormTest, OtherOriginsAreNotStopped) {
  AlertLoop(DialogStorm::kStormBoxes, {&MainEngine()});
  ASSERT_TRUE(Main().strip.plNotice.Showing());
  MainEngine().SimulateNavigationStarting("http://127.0.0.1:9000/other.html");
  MainEngine().SimulateDOMContentLoaded();
  EXPECT_FALSE(Main().strip.plNotice.Showing()) << "the notice is the stopped page's";
  EXPECT_TRUE(Raise(kConfirm, PressEnter).Accepted);
  // Back on the stopped origin: still stopped.
  LoadPage(MainEngine(), "/fee.html");
  EXPECT_FALSE(Raise(kConfirm, PressEnter).Accepted);
}

TEST_F(DialogStormTest, BoxesOfEveryKindCountTogether) {
  // Dialogs and refused new windows of one page (these one box per burst).
  const int dialogs = DialogStorm::kStormBoxes - 3;
  for (int i = 0; i < dialogs; ++i) Raise(kAlert, PressEnter, 100);
  for (int burst = 0; burst < 2; ++burst) {
    for (int k = 0; k < 20; ++k) MainEngine().SimulateNewWindowRequested("about:blank");
    Headless().AdvanceTime(PageBoxes::kMostGatherMs);
  }
  EXPECT_EQ(Headless().messageBoxes, std::vector<std::string>(2, "Wrong URL\n（共 20 条）"));
  // The episode's first lines; the rest are a count once the page is quiet.
  EXPECT_EQ(Logged("new-window-refused"),
            std::vector<std::string>(LogEpisodes::kWrittenAtOnce, "main window"));
  EXPECT_TRUE(Logged("page-boxes-stopped").empty());
  // The tenth box within the span is one too many, whatever its kind.
  EXPECT_FALSE(Raise(kConfirm, PressEnter).Accepted);
  EXPECT_EQ(offers_.size(), static_cast<std::size_t>(dialogs));
  EXPECT_EQ(Logged("page-boxes-stopped").size(), 1u);
  for (int k = 0; k < 20; ++k) MainEngine().SimulateNewWindowRequested("about:blank");
  Headless().AdvanceTime(PageBoxes::kMostGatherMs);
  EXPECT_EQ(Headless().messageBoxes.size(), 2u) << "stopped too";
}

TEST_F(DialogStormTest, APageLoopingOnStoppedDialogsIsEndedAndLoadedAgain) {
  AlertLoop(DialogStorm::kStormBoxes, {&MainEngine()});
  const std::size_t navigations = MainEngine().navigations.size();
  // A script that raises nothing but dialogs never returns to its page.
  for (int i = 0; i < DialogStorm::kLoopCount; ++i) Raise(kAlert, PressEnter);
  EXPECT_EQ(MainEngine().terminations, 0) << "ended from the loop, never inside the event";
  Headless().RunPending();
  EXPECT_EQ(MainEngine().terminations, 1);
  EXPECT_EQ(Logged("script-dialogs-looping").size(), 1u);
  EXPECT_EQ(Logged("web-process-ended").size(), 1u);
  EXPECT_GT(MainEngine().navigations.size(), navigations) << "its page loads again";
  EXPECT_TRUE(Logged("page-boxes-resumed").empty()) << "the reload is not the operator's Home";
  EXPECT_TRUE(DeskBoxes().Stopped(std::string(kServer) + "/fee.html"));
}

}  // namespace
