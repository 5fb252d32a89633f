// The shell's own script dialog: answers handed back to the page, layout,
// colours, moving and focus.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "childwindow/uwin.h"
#include "shellwindow/DialogStorm.h"
#include "shellwindow/WindowMessages.h"
#include "tests/unit/support/ShellFixture.h"

namespace {

using namespace platform;

// The user's keys, delivered to the dialog as the desktop does.
void PressKey(TFMyDialogs& dialog, TDialogKey key, TShiftState shift = 0) {
  // The key is handed to the dialog, not to a button, so which answer it gives depends on the
  // dialog's own handling of focus, default and cancel buttons.
  headless::HeadlessBackend::Instance().SimulateKey(dialog, key, shift);
}
void PressEnter(TFMyDialogs& d) { PressKey(d, TDialogKey::Enter); }
void PressEscape(TFMyDialogs& d) { PressKey(d, TDialogKey::Escape); }
// With a modifier held, Enter and Escape are no answers: the confirm test expects these two to
// leave ModalResult at mrNone and the page to get false.
void PressCtrlEnter(TFMyDialogs& d) { PressKey(d, TDialogKey::Enter, ssCtrl); }
void PressAltEscape(TFMyDialogs& d) { PressKey(d, TDialogKey::Escape, ssAlt); }

using Answer = std::function<void(TFMyDialogs&)>;
// An alert is answered by BBOK on plbb1; confirm, prompt and the leave question are answered by
// BBOK2 and BBCancal on plbb2. Clicking the button of the other panel would test a control the
// dialog does not show.
void ClickOK(TFMyDialogs& d) { d.BBOK.FireClick(); }
void ClickOK2(TFMyDialogs& d) { d.BBOK2.FireClick(); }
void ClickCancel(TFMyDialogs& d) { d.BBCancal.FireClick(); }
void CloseImage(TFMyDialogs& d) { d.imgCls.FireClick(); }
// Returns with the dialog unanswered, so ModalResult is still mrNone and the page must be told
// false.
void LeaveOpen(TFMyDialogs&) {}

class DialogTest : public ShellTest {
 protected:
  // Raises a script dialog in the main page, answered by answer: one on its
  // own, a storm's span after the last one (never part of a storm).
  TCoreWebView2ScriptDialogOpeningEventArgs Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind,
                                                  const std::string& message, const Answer& answer,
                                                  const std::string& resultText = {}) {
    // Without this step a table of cases would itself be a storm: the eight prompt cases below
    // would carry the stop offer from the fifth box on, and a tenth box in the span would be
    // refused unseen.
    Headless().AdvanceTime(DialogStorm::kStormSpanMs);
    // The handler must be set before the dialog is raised, because the answer is given while
    // SimulateScriptDialog is still running; its returned args already hold the outcome.
    AnswerDialogs([this, answer](TFMyDialogs& dialog) {
      ++showings_;
      answer(dialog);
    });
    return MainEngine().SimulateScriptDialog(kind, message, resultText);
  }
  // Counts handler runs, so a dialog refused without showing adds nothing. It adds up over the
  // Raise calls of one test and starts at zero in the next, as gtest builds a new fixture for
  // each.
  int showings_ = 0;
};

// How one answer ends a dialog: accepted or not, and whether the answer
// itself closed it (rather than leaving it open until its loop gave up).
struct AnswerCase {
  const char* name;
  Answer answer;
  bool accepted;
  bool closes;
};

TEST_F(DialogTest, AlertShowsOneButtonAndIsAcceptedOnlyByOK) {
  const AnswerCase cases[] = {{"OK", ClickOK, true, true},
                              {"Enter (OK has the focus)", PressEnter, true, true},
                              {"Enter, the focus off OK",
                               [](TFMyDialogs& d) {
                                 // With the focus on the message panel, Enter can close the dialog
                                 // only if it reaches OK as the default button rather than as the
                                 // focused one.
                                 d.FocusControl(d.plmsg);
                                 PressEnter(d);
                               },
                               true, true},
                              {"Escape (OK is its only answer)", PressEscape, true, true},
                              {"close image", CloseImage, false, true},
                              {"left open", LeaveOpen, false, false}};
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "注意", [&c](TFMyDialogs& d) {
      EXPECT_TRUE(d.plbb1.Showing());
      EXPECT_FALSE(d.plbb2.Showing());
      EXPECT_TRUE(d.plmsg.Showing());
      EXPECT_FALSE(d.plmsgquery.Showing());
      EXPECT_EQ(d.plmsg.Caption.Get(), "注意");
      EXPECT_EQ(d.BBOK.Caption.Get(), "&O 确 定  ");
      c.answer(d);
      // Checked inside the answer, while the dialog is still up: this is where an answer that
      // closed it differs from a loop that ended by itself. Both the close image and no answer
      // give Accepted false, so Accepted alone could not tell them apart.
      EXPECT_EQ(d.ModalResult != mrNone, c.closes);
    });
    EXPECT_EQ(args.Accepted, c.accepted);
    EXPECT_FALSE(Dialogs().Visible);
  }
  // The assert comes first because back() on an empty vector is undefined. The last case leaves
  // the dialog alone, so the final entry is the focus the dialog chose itself.
  ASSERT_FALSE(Headless().focusedControls.empty());
  EXPECT_EQ(Headless().focusedControls.back(), "BBOK");
}

TEST_F(DialogTest, ConfirmIsTrueOnlyForOK) {
  const AnswerCase cases[] = {{"OK", ClickOK2, true, true},
                              {"Enter", PressEnter, true, true},
                              {"Cancel", ClickCancel, false, true},
                              {"Escape", PressEscape, false, true},
                              {"Ctrl+Enter (a shortcut)", PressCtrlEnter, false, false},
                              {"Alt+Escape (a shortcut)", PressAltEscape, false, false},
                              {"close image", CloseImage, false, true}};
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "确定吗?", [&c](TFMyDialogs& d) {
      c.answer(d);
      EXPECT_EQ(d.ModalResult != mrNone, c.closes);
    });
    EXPECT_EQ(args.Accepted, c.accepted);
    // Read after Raise has returned: the one dialog object outlives its showings and keeps the
    // caption and panel flags of the last one.
    EXPECT_EQ(Dialogs().plmsg.Caption.Get(), "确定吗?");
    EXPECT_TRUE(Dialogs().plbb2.Visible);
    EXPECT_FALSE(Dialogs().plbb1.Visible);
    EXPECT_FALSE(Dialogs().plmsgquery.Visible);
  }
}

TEST_F(DialogTest, PromptStartsWithTheResultTextSelectedAndFocused) {
  Raise(
      COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "金额?",
      [](TFMyDialogs& d) {
        EXPECT_TRUE(d.plmsgquery.Showing());
        EXPECT_FALSE(d.plmsg.Showing());
        EXPECT_TRUE(d.plbb2.Showing());
        EXPECT_EQ(d.lbmsg.Caption.Get(), "金额?");
        EXPECT_EQ(d.edmsg.Text.Get(), "12.50");
        // Start 0 and length 5 cover all of "12.50", so the operator's first keystroke replaces
        // the suggested amount.
        EXPECT_EQ(d.edmsg.SelStart, 0);
        EXPECT_EQ(d.edmsg.SelLength, 5);
      },
      "12.50");
  ASSERT_FALSE(Headless().focusedControls.empty());
  EXPECT_EQ(Headless().focusedControls.back(), "edmsg");
}

TEST_F(DialogTest, PromptAnswerIsTheEditedTextTrimmedOfBlanksAndControlCharacters) {
  struct Case {
    std::string typed;
    std::string answer;
  };
  // Codes 32 and below go from both ends, so \x1f (31) and the blank are cut while ! (33) stays.
  // The Chinese case guards the bytes above 0x7f, which would count as below 32 if compared as
  // signed chars.
  const Case cases[] = {
      {"abc", "abc"},       {"  abc  ", "abc"}, {"\t\r\n abc\x01\x1f ", "abc"},
      {"a b\tc", "a b\tc"},  // inside the text nothing changes
      {"   ", ""},          {"", ""},           {" 收费站 ", "收费站"},
      {"!~\x7f", "!~\x7f"},  // code 33 and above stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto args = Raise(
        COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "?",
        [&c](TFMyDialogs& d) {
          d.edmsg.UserEdited(c.typed);
          d.BBOK2.FireClick();
        },
        "initial");
    // An empty answer is still an accepted one: typing blanks and pressing OK gives the page "",
    // which differs from the null of a refused prompt.
    EXPECT_TRUE(args.Accepted);
    EXPECT_EQ(args.ResultText, c.answer);
  }
}

TEST_F(DialogTest, PromptIsAnsweredByEnterInTheEdit) {
  auto args = Raise(
      COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "?",
      [](TFMyDialogs& d) {
        d.edmsg.UserEdited(" 12.50 ");
        PressEnter(d);  // the edit has the focus: Enter presses the default OK
      },
      "initial");
  EXPECT_TRUE(args.Accepted);
  EXPECT_EQ(args.ResultText, "12.50");
}

TEST_F(DialogTest, PromptRefusedByCancelEscapeOrCloseImage) {
  for (const Answer& answer : {Answer(ClickCancel), Answer(PressEscape), Answer(CloseImage)}) {
    auto args = Raise(
        COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "?",
        [&answer](TFMyDialogs& d) {
          d.edmsg.UserEdited("typed");
          answer(d);
        },
        "initial");
    EXPECT_FALSE(args.Accepted);
    // The text was edited before the refusal, so finding "initial" here shows that ResultText is
    // written only on acceptance.
    EXPECT_EQ(args.ResultText, "initial");
  }
}

// A page about to be left asks in the shell's words, never its own: OK
// leaves, anything else stays (the page may hold a fee being typed).
TEST_F(DialogTest, APageAboutToBeLeftAsksAndOnlyOKLeaves) {
  const AnswerCase cases[] = {{"OK", ClickOK2, true, true},
                              {"Enter", PressEnter, true, true},
                              {"Cancel", ClickCancel, false, true},
                              {"Escape", PressEscape, false, true},
                              {"close image", CloseImage, false, true}};
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto args = Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, "Stay and win a prize!",
                      [&c](TFMyDialogs& d) {
                        EXPECT_TRUE(d.plbb2.Showing());
                        EXPECT_FALSE(d.plmsgquery.Showing());
                        EXPECT_EQ(d.plmsg.Caption.Get(), kLeavePageQuestion);
                        c.answer(d);
                        EXPECT_EQ(d.ModalResult != mrNone, c.closes);
                      });
    EXPECT_EQ(args.Accepted, c.accepted);
  }
  // One showing per case. The expectations inside the answer would pass unnoticed if the dialog
  // never came up, so the count proves they ran.
  EXPECT_EQ(showings_, 5);
  ASSERT_FALSE(Headless().focusedControls.empty());
  EXPECT_EQ(Headless().focusedControls.back(), "BBOK2");
}

// Home on a page that asks to stay: the operator stays, and Home's splash
// does not cover the page that stayed; leaving keeps it until the load.
TEST_F(DialogTest, StayingOnAPageAfterHomeTakesHomesSplashAway) {
  Main().Panel1.Visible = false;  // the page has shown
  // Cancel has to come first: it leaves the splash hidden, so the assert after the second Home
  // really sees it appear. With OK first, the splash would still be up from the round before.
  for (const Answer& answer : {Answer(ClickCancel), Answer(ClickOK2)}) {
    Main().Perform(WM_GOHOME, 0, 0);
    ASSERT_TRUE(Main().Panel1.Visible);
    const bool left = Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, "", answer).Accepted;
    EXPECT_EQ(Main().Panel1.Visible, left);
  }
}

// The one dialog is up for another question: Home is never held silently.
TEST_F(DialogTest, HomeLeavesAPageWhoseLeaveQuestionCannotShow) {
  Main().Panel1.Visible = false;  // the page has shown
  TCoreWebView2ScriptDialogOpeningEventArgs leave;
  Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "outer", [this, &leave](TFMyDialogs& d) {
    Main().Perform(WM_GOHOME, 1, 0);
    // Raised directly, since Raise would move the clock and replace the outer dialog's answer
    // while it is up. Unlike a second confirm, which is refused, a leave question that cannot show
    // is accepted, and the page is left.
    leave = MainEngine().SimulateScriptDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD, "");
    d.BBOK2.FireClick();
  });
  EXPECT_EQ(showings_, 1);
  EXPECT_TRUE(leave.Accepted);
  EXPECT_TRUE(Main().Panel1.Visible) << "Home's splash until its load";
}

TEST_F(DialogTest, UnknownKindsShowNothing) {
  // The known kinds run from 0 to 3, so these are the values just outside either end. The answer
  // given is OK, so a dialog shown by mistake would turn up as accepted.
  for (int kind : {4, -1}) {
    SCOPED_TRACE(kind);
    auto args = Raise(static_cast<COREWEBVIEW2_SCRIPT_DIALOG_KIND>(kind), "leave?", ClickOK2);
    // Posted messages are handled only here; without this the check for no focus moves would pass
    // even if one had been posted.
    Headless().RunPending();
    EXPECT_FALSE(args.Accepted);
    EXPECT_EQ(showings_, 0);
    EXPECT_TRUE(MainEngine().focusMoves.empty());  // nothing posted
  }
}

// All four questions use the same dialog object, so a result left over from an accepted one must
// not decide the next.
TEST_F(DialogTest, ALaterRefusalIsNotTurnedIntoTheEarlierAccept) {
  EXPECT_TRUE(Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "1", ClickOK2).Accepted);
  EXPECT_FALSE(Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "2", CloseImage).Accepted);
  EXPECT_TRUE(Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "3", ClickOK).Accepted);
  EXPECT_FALSE(Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "4", CloseImage).Accepted);
}

TEST_F(DialogTest, FocusGoesBackToThePageOfTheWindowThatRaisedIt) {
  std::vector<std::uintptr_t> posted;
  Main().SetMessageHandler(WM_FOCUSPAGE, [this, &posted](TMessage& msg) {
    posted.push_back(msg.WParam);
    // The handler stands in for the window's own, so it passes the message on; otherwise the page
    // would never get the focus checked below.
    Main().WMFocusPage(msg);
  });
  // The main window is number 1, so a message built from the counter would carry 7 and fail the
  // comparison.
  WindowCounter = 7;  // children have been opened: the message names the window itself
  Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT, "hi", ClickOK);
  EXPECT_TRUE(posted.empty());  // posted, not sent
  Headless().RunPending();
  EXPECT_EQ(posted, std::vector<std::uintptr_t>{1});
  EXPECT_EQ(MainEngine().focusMoves, std::vector{COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC});
}

TEST_F(DialogTest, ASecondDialogWhileOneShowsIsRefusedWithoutShowing) {
  TCoreWebView2ScriptDialogOpeningEventArgs inner;
  auto outer =
      Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "outer", [this, &inner](TFMyDialogs& d) {
        inner = MainEngine().SimulateScriptDialog(COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM, "inner");
        d.BBOK2.FireClick();
      });
  EXPECT_EQ(showings_, 1);
  EXPECT_FALSE(inner.Accepted);
  EXPECT_TRUE(outer.Accepted);
  // The refused inner question must not have written over the outer one, whose text the operator
  // is still reading.
  EXPECT_EQ(Dialogs().plmsg.Caption.Get(), "outer");
}

// --- look and moving ---

class DialogLookTest : public DialogTest {
 protected:
  void ConfigureSettings(ShellSettings& settings) override {
    settings.formBgColor = 0x123456;
    settings.formBgBorder = 6;
    settings.titlebar.barHeight = 44;
    settings.titlebar.btCloseHoverColor = 0x0000D2;
  }
};

TEST_F(DialogLookTest, TakesFormColourBorderAndStripHeightFromTheSettings) {
  Raise(COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT, "?", [](TFMyDialogs& d) {
    EXPECT_EQ(d.Color, 0x123456u);
    // The border comes off each side, leaving 499 by 283 of the 511 by 295 dialog. Less the
    // strip's 44 and the buttons' 54, the question panel gets a height of 185, from 50 down to
    // 235.
    EXPECT_EQ(d.BorderWidth, 6);
    EXPECT_EQ(d.pl_task.Height, 44);
    EXPECT_EQ(d.pl_task.EffectiveColor(), 0x123456u);
    EXPECT_EQ(d.plClose.EffectiveColor(), 0x123456u);
    // The question panel fills the space between the strip and the buttons.
    EXPECT_EQ(d.plmsgquery.BoundsRect(), (TRect{6, 6 + 44, 511 - 12, 295 - 12 - 44 - 54}));
    // Buttons keep their distance to the right edge.
    EXPECT_EQ(d.BBCancal.Left, 407 - 12);
    // Centred on the main window.
    EXPECT_EQ(d.Left, FMain()->Left + (FMain()->Width - 511) / 2);
    // Halves are whole numbers: over a main window 768 high the offset is 473 / 2 = 236.
    EXPECT_EQ(d.Top, FMain()->Top + (FMain()->Height - 295) / 2);
  });
  EXPECT_EQ(showings_, 1);
}

TEST_F(DialogLookTest, CloseImageHoverPaintsItsCellAndLeavingRestoresTheStrip) {
  // The dialog need not be showing for this: its controls exist already, and the hover colour goes
  // to the cell plClose, not to the image.
  Dialogs().imgCls.FireMouseEnter();
  EXPECT_EQ(Dialogs().plClose.EffectiveColor(), 0x0000D2u);
  Dialogs().imgCls.FireMouseLeave();
  EXPECT_EQ(Dialogs().plClose.EffectiveColor(), 0x123456u);
}

TEST_F(DialogLookTest, PressOnTheStripMovesTheDialog) {
  // Each press starts one drag of the whole dialog, whichever button is used, hence two entries
  // with the form's name.
  for (TMouseButton button : {TMouseButton::mbLeft, TMouseButton::mbRight}) {
    Dialogs().pl_task.FireMouseDown(button, 10, 10);
  }
  EXPECT_EQ(Headless().moveDrags, (std::vector<std::string>{"FMyDialogs", "FMyDialogs"}));
}

}  // namespace
