// A page that raises one dialog after another never holds the desk: from the
// third in a row the dialog also offers to stop the page's dialogs, and once
// stopped they are answered at once until another document loads.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/HeadlessLog.h"
#include "shellwindow/DialogStorm.h"
#include "tests/unit/support/BridgeFixture.h"

namespace {

using namespace platform;
using headless::HeadlessBrowserEngine;

constexpr auto kAlert = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
constexpr auto kConfirm = COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
constexpr auto kPrompt = COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
constexpr char kStopCaption[] = "阻止此页再显示对话框 (Esc)";

using Answer = std::function<void(TFMyDialogs&)>;
void PressKey(TFMyDialogs& d, TDialogKey key) {
  headless::HeadlessBackend::Instance().SimulateKey(d, key);
}
void PressEnter(TFMyDialogs& d) { PressKey(d, TDialogKey::Enter); }
void PressEscape(TFMyDialogs& d) { PressKey(d, TDialogKey::Escape); }

// The offer as the operator sees it: the stop button of the visible row.
bool OfferShows(TFMyDialogs& d) { return d.BBStop.Showing() || d.BBStop2.Showing(); }

int LoggedCount(const std::string& event) {
  int count = 0;
  for (const auto& line : headless::LoggedEvents()) count += line.event == event ? 1 : 0;
  return count;
}

class DialogStormTest : public BridgeTest {
 protected:
  // Raises a dialog in engine's page right as the last one closed (the clock
  // stands still), answered by answer; records whether the offer showed.
  TCoreWebView2ScriptDialogOpeningEventArgs Raise(HeadlessBrowserEngine& engine,
                                                  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                  const Answer& answer) {
    AnswerDialogs([this, answer](TFMyDialogs& dialog) {
      offers_.push_back(OfferShows(dialog));
      answer(dialog);
    });
    return engine.SimulateScriptDialog(kind, "请缴费", "初值");
  }
  TCoreWebView2ScriptDialogOpeningEventArgs Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                  const Answer& answer) {
    return Raise(MainEngine(), kind, answer);
  }
  // Two dialogs in a row answered with Enter: the next one offers.
  void StartStorm(HeadlessBrowserEngine& engine) {
    for (int i = 1; i < DialogStorm::kOfferFrom; ++i) Raise(engine, kConfirm, PressEnter);
  }
  // A storm stopped with Escape on the offer.
  void StopStorm(HeadlessBrowserEngine& engine) {
    StartStorm(engine);
    Raise(engine, kAlert, PressEscape);
  }
  // Another document in the main window.
  void NewDocument(const std::string& path) {
    MainEngine().SimulateNavigationStarting(std::string(kServer) + path);
  }

  std::vector<bool> offers_;  // per showing: whether the offer showed
};

TEST_F(DialogStormTest, TheThirdDialogInARowOffersToStopAndKeepsItsOwnTextsAndButtons) {
  struct Case {
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind;
    std::function<void(TFMyDialogs&)> check;
  };
  const Case cases[] = {
      {kAlert,
       [](TFMyDialogs& d) {
         EXPECT_TRUE(d.BBOK.Showing());
         EXPECT_EQ(d.BBOK.Caption.Get(), "&O 确 定  ");
         EXPECT_EQ(d.plmsg.Caption.Get(), "请缴费");
         EXPECT_TRUE(d.BBStop.Showing());
         EXPECT_EQ(d.BBStop.Caption.Get(), kStopCaption);
       }},
      {kConfirm,
       [](TFMyDialogs& d) {
         EXPECT_TRUE(d.BBOK2.Showing());
         EXPECT_TRUE(d.BBCancal.Showing());
         EXPECT_EQ(d.BBOK2.Caption.Get(), "&O 确 定 ");
         EXPECT_EQ(d.BBCancal.Caption.Get(), " 取 消 ");
         EXPECT_EQ(d.plmsg.Caption.Get(), "请缴费");
         EXPECT_TRUE(d.BBStop2.Showing());
         EXPECT_EQ(d.BBStop2.Caption.Get(), kStopCaption);
       }},
      {kPrompt,
       [](TFMyDialogs& d) {
         EXPECT_TRUE(d.BBOK2.Showing());
         EXPECT_TRUE(d.BBCancal.Showing());
         EXPECT_EQ(d.lbmsg.Caption.Get(), "请缴费");
         EXPECT_EQ(d.edmsg.Text.Get(), "初值");
         EXPECT_TRUE(d.BBStop2.Showing());
         // The offer lies beside the buttons, clear of them and of the question.
         EXPECT_LT(d.BBStop2.Left + d.BBStop2.Width, d.BBOK2.Left);
         EXPECT_GE(d.plbb2.Top, d.plmsgquery.Top + d.plmsgquery.Height);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    NewDocument("/page" + std::to_string(c.kind));
    offers_.clear();
    StartStorm(MainEngine());
    Raise(c.kind, [&c](TFMyDialogs& d) {
      c.check(d);
      d.BBOK.FireClick();
      d.BBOK2.FireClick();
    });
    EXPECT_EQ(offers_, (std::vector<bool>{false, false, true}));
  }
}

TEST_F(DialogStormTest, EscapeOrTheOfferStopsThePageOtherAnswersKeepTheirMeaning) {
  struct Case {
    const char* name;
    Answer answer;
    bool accepted;
    bool stops;
  };
  const Case cases[] = {
      {"Enter: OK", PressEnter, true, false},
      {"Cancel", [](TFMyDialogs& d) { d.BBCancal.FireClick(); }, false, false},
      {"close image", [](TFMyDialogs& d) { d.imgCls.FireClick(); }, false, false},
      {"Escape: the offer", PressEscape, false, true},
      {"the offer clicked", [](TFMyDialogs& d) { d.BBStop2.FireClick(); }, false, true},
  };
  int page = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewDocument("/page" + std::to_string(++page));
    StartStorm(MainEngine());
    offers_.clear();
    EXPECT_EQ(Raise(kConfirm, c.answer).Accepted, c.accepted);
    // The next one in a row: offered again, or refused without showing.
    const bool accepted = Raise(kConfirm, PressEnter).Accepted;
    EXPECT_EQ(offers_, (c.stops ? std::vector<bool>{true} : std::vector<bool>{true, true}));
    EXPECT_EQ(accepted, !c.stops);
  }
}

TEST_F(DialogStormTest, StoppedAlertsReturnConfirmsAreFalseAndPromptsNullLoggedOnce) {
  StopStorm(MainEngine());
  offers_.clear();
  Headless().AdvanceTime(60 * 1000);  // however late they come
  for (int round = 0; round < 3; ++round) {
    for (auto kind : {kAlert, kConfirm, kPrompt}) {
      SCOPED_TRACE(kind);
      auto args = Raise(kind, PressEnter);
      EXPECT_FALSE(args.Accepted);
      EXPECT_EQ(args.ResultText, "初值");  // a refused prompt: null for the page
    }
  }
  EXPECT_TRUE(offers_.empty()) << "no dialog showed";
  EXPECT_EQ(LoggedCount("script-dialogs-stopped"), 1);
  ASSERT_FALSE(headless::LoggedEvents().empty());
  const auto& line = headless::LoggedEvents().front();
  EXPECT_EQ(line.event, "script-dialogs-stopped");
  EXPECT_EQ(line.detail, "main window, after 3 in a row");

  // The next document's dialogs show again, one on its own without the offer.
  NewDocument("/next.html");
  EXPECT_TRUE(Raise(kConfirm, PressEnter).Accepted);
  EXPECT_EQ(offers_, std::vector<bool>{false});
}

TEST_F(DialogStormTest, DialogsASecondApartAfterEachCloseNeverOffer) {
  for (int i = 0; i < 6; ++i) {
    Headless().AdvanceTime(DialogStorm::kInARowMs + 1);
    Raise(kAlert, PressEnter);
  }
  EXPECT_EQ(offers_, std::vector<bool>(6, false));
}

TEST_F(DialogStormTest, EachWindowHasItsOwnStorm) {
  TFWIN* child = OpenChild({{"t", "明细"}, {"w", 40}, {"h", 30}});
  ASSERT_NE(child, nullptr);
  StopStorm(MainEngine());
  offers_.clear();
  // The child's page is not stopped, and the main window's row is not its own.
  EXPECT_TRUE(Raise(EngineOf(*child), kConfirm, PressEnter).Accepted);
  EXPECT_EQ(offers_, std::vector<bool>{false});
  EXPECT_FALSE(Raise(kConfirm, PressEnter).Accepted);
  // Its own row went on from its first dialog.
  StopStorm(EngineOf(*child));
  EXPECT_EQ(LoggedCount("script-dialogs-stopped"), 2);
  EXPECT_EQ(headless::LoggedEvents().back().detail, child->LogName() + ", after 4 in a row");
}

TEST_F(DialogStormTest, APageLoopingOnStoppedDialogsIsEndedOnceAndLoadedAgain) {
  StopStorm(MainEngine());
  const std::size_t navigations = MainEngine().navigations.size();
  // A script that raises nothing but dialogs never returns to its page.
  for (int i = 0; i < 3 * DialogStorm::kLoopCount; ++i) Raise(kAlert, PressEnter);
  EXPECT_EQ(MainEngine().terminations, 0) << "ended from the loop, never inside the event";
  Headless().RunPending();
  EXPECT_EQ(MainEngine().terminations, 1);
  EXPECT_EQ(LoggedCount("script-dialogs-looping"), 1);
  EXPECT_EQ(LoggedCount("web-process-ended"), 1);
  EXPECT_GT(MainEngine().navigations.size(), navigations) << "its page loads again";
}

}  // namespace
