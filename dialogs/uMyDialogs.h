#pragma once
// The shell's own script dialog: one form, reused for the alert, confirm,
// prompt and leave-this-page boxes of every browser window, shown modally
// inside the browser's event and answered before the event returns. On every
// one Enter answers (OK) and Escape cancels.
#include <string>

#include "forms/FMyDialogsLayout.h"
#include "platform/browser/EventArgs.h"
#include "shellwindow/WindowServices.h"

class ShellWindow;

class TFMyDialogs : public TFMyDialogsLayout {
 public:
  explicit TFMyDialogs(platform::TForm* owner = nullptr);
  ~TFMyDialogs() override;

  int FKind = 0;              // the script dialog's kind (alert 0, confirm 1, prompt 2, leave 3)
  int FAccepted = 0;          // 1 when answered with an OK button
  std::string FText;          // the prompt text: the initial value going in, the answer coming out
  bool FStopDialogs = false;  // answered with the offer to stop the page's dialogs

  void FormCreate(platform::TForm& sender);
  void FormShow(platform::TForm& sender);
  void BBOKClick(platform::TControl& sender);
  void BBOK2Click(platform::TControl& sender);
  void BBCancalClick(platform::TControl& sender);
  void BBStopClick(platform::TControl& sender);
  void imgClsClick(platform::TControl& sender);
  void imgClsMouseEnter(platform::TControl& sender);
  void imgClsMouseLeave(platform::TControl& sender);
  void pl_taskMouseDown(platform::TControl& sender, platform::TMouseButton button, int x, int y);
};

// The application's dialog form (null before start-up creates it).
extern TFMyDialogs* FMyDialogs;

// Lays the dialog out for a kind with its message and initial text (each cut
// to what the box can show); answers whether it is to be shown (kinds 0..3
// only). A page about to be left (3) asks in the shell's own words, as
// browsers do (a page's text could pretend anything): OK leaves, Cancel stays.
bool PrepareDialog(TFMyDialogs& dialog, int kind, const std::string& message,
                   const std::string& text);

// The question of a page about to be left.
inline constexpr char kLeavePageQuestion[] = "要离开此页吗？\n页面上尚未保存的内容可能丢失。";

// Shows or hides, beside the dialog's own buttons, the offer to stop the
// page's dialogs: a button only a press of its own presses (never Escape or
// Enter). PrepareDialog hides it.
void OfferToStopDialogs(TFMyDialogs& dialog, bool offer);

// The script-dialog event of a window's browser: shows the dialog modally
// above that window (with the offer to stop the page's dialogs when
// offerStop), then, if the window is still there, hands the focus back to
// its page and answers the event.
ScriptDialogOutcome HandleScriptDialog(platform::TCoreWebView2ScriptDialogOpeningEventArgs& args,
                                       ShellWindow& owner, bool offerStop);

// The text without the characters below code 33 at both ends.
std::string TrimPromptAnswer(const std::string& text);
