#include "dialogs/uMyDialogs.h"

#include "settings/Settings.h"
#include "shellwindow/PageTextLimits.h"
#include "shellwindow/ShellWindow.h"
#include "shellwindow/TitleBar.h"

using namespace platform;

TFMyDialogs* FMyDialogs = nullptr;

namespace {

enum DialogKind { kAlert = 0, kConfirm = 1, kPrompt = 2, kLeavePage = 3 };

// Colours and strip height from the settings.
void ApplyDialogSettings(TFMyDialogs& dialog) {
  const ShellSettings& settings = Settings();
  dialog.Color = settings.formBgColor;
  dialog.BorderWidth = settings.formBgBorder;
  dialog.pl_task.Height = settings.titlebar.barHeight;
  dialog.pl_task.ParentColor = true;
}

}  // namespace

std::string TrimPromptAnswer(const std::string& text) {
  auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) < 33; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

TFMyDialogs::TFMyDialogs(TForm* owner) : TFMyDialogsLayout(owner) {
  FMyDialogs = this;
  OnCreate = [this](TForm& f) { FormCreate(f); };
  OnShow = [this](TForm& f) { FormShow(f); };
  BBOK.OnClick = [this](TControl& c) { BBOKClick(c); };
  BBOK2.OnClick = [this](TControl& c) { BBOK2Click(c); };
  BBCancal.OnClick = [this](TControl& c) { BBCancalClick(c); };
  BBStop.OnClick = [this](TControl& c) { BBStopClick(c); };
  BBStop2.OnClick = [this](TControl& c) { BBStopClick(c); };
  imgCls.OnClick = [this](TControl& c) { imgClsClick(c); };
  imgCls.OnMouseEnter = [this](TControl& c) { imgClsMouseEnter(c); };
  imgCls.OnMouseLeave = [this](TControl& c) { imgClsMouseLeave(c); };
  pl_task.OnMouseDown = [this](TControl& c, TMouseButton b, int x, int y) {
    pl_taskMouseDown(c, b, x, y);
  };
}

TFMyDialogs::~TFMyDialogs() {
  if (FMyDialogs == this) FMyDialogs = nullptr;
}

void TFMyDialogs::FormCreate(TForm&) {
  TabStop = false;
  ApplyDialogSettings(*this);
}

void TFMyDialogs::FormShow(TForm&) {
  if (FKind == kAlert && plbb1.Visible) {
    FocusControl(BBOK);
  } else if ((FKind == kConfirm || FKind == kLeavePage) && plbb2.Visible) {
    FocusControl(BBOK2);
  } else if (FKind == kPrompt && plmsgquery.Visible) {
    FocusControl(edmsg);
    edmsg.SelectAll();
  }
}

void TFMyDialogs::BBOKClick(TControl&) { FAccepted = 1; }

void TFMyDialogs::BBOK2Click(TControl&) {
  FAccepted = 1;
  FText = TrimPromptAnswer(edmsg.Text);
}

void TFMyDialogs::BBCancalClick(TControl&) { FAccepted = 0; }

void TFMyDialogs::BBStopClick(TControl&) {
  FAccepted = 0;
  FStopDialogs = true;
}

// Any close but an OK button refuses the dialog.
void TFMyDialogs::imgClsClick(TControl&) { Close(); }

void TFMyDialogs::imgClsMouseEnter(TControl& sender) { ShowGlyphHover(sender); }

void TFMyDialogs::imgClsMouseLeave(TControl& sender) { HideGlyphHover(sender); }

// Frameless: the strip lets the user move the dialog with the mouse.
void TFMyDialogs::pl_taskMouseDown(TControl&, TMouseButton, int, int) { StartWindowMove(Handle()); }

bool PrepareDialog(TFMyDialogs& dialog, int kind, const std::string& pageMessage,
                   const std::string& text) {
  // The page's texts as far as the box can show them.
  const std::string message = CutPageText(pageMessage, kMostDialogTextBytes);
  dialog.FKind = kind;
  dialog.FAccepted = 0;
  OfferToStopDialogs(dialog, false);

  const bool asks = kind == kConfirm || kind == kLeavePage;
  dialog.plbb1.Visible = kind == kAlert;
  dialog.plbb2.Visible = asks || kind == kPrompt;
  dialog.plmsg.Visible = kind == kAlert || asks;
  dialog.plmsgquery.Visible = kind == kPrompt;
  // Both fill the space between the title strip and the visible button row.
  dialog.plmsg.Align = TAlign::alClient;
  dialog.plmsgquery.Align = TAlign::alClient;

  if (kind == kAlert || kind == kConfirm) dialog.plmsg.Caption = message;
  if (kind == kLeavePage) dialog.plmsg.Caption = kLeavePageQuestion;
  dialog.FText = CutPageText(text, kMostPromptValueBytes);
  if (kind == kPrompt) {
    dialog.lbmsg.Caption = message;
    dialog.edmsg.Text = dialog.FText;
  }
  ApplyDialogSettings(dialog);
  return kind == kAlert || asks || kind == kPrompt;
}

void OfferToStopDialogs(TFMyDialogs& dialog, bool offer) {
  dialog.FStopDialogs = false;
  dialog.BBStop.Visible = offer;
  dialog.BBStop2.Visible = offer;
}

ScriptDialogOutcome HandleScriptDialog(TCoreWebView2ScriptDialogOpeningEventArgs& args,
                                       ShellWindow& owner, bool offerStop) {
  TFMyDialogs* dialog = FMyDialogs;
  // There is one dialog: a page's dialog raised while it already shows (from
  // another window) stays unanswered, which the page takes as a refusal.
  if (dialog == nullptr || dialog->IsModal()) return ScriptDialogOutcome::kNotShown;

  const std::string message = args.Message;
  const std::string resultText = args.ResultText;
  if (!PrepareDialog(*dialog, args.Kind, message, resultText)) {
    return ScriptDialogOutcome::kNotShown;
  }
  OfferToStopDialogs(*dialog, offerStop);

  const THandle ownerHandle = owner.Form().Handle();
  // Above and centred on the window whose page asked, whichever showed it last.
  dialog->SetPopupParent(&owner.Form());
  dialog->ShowModal();

  // The owner may have gone while the dialog showed; the answer still goes back.
  if (FindForm(ownerHandle) != nullptr) owner.TakeFocusAfterDialog();
  if (dialog->FAccepted == 1) {
    args.ResultText = dialog->FText;
    args.Accept();
  }
  return dialog->FStopDialogs ? ScriptDialogOutcome::kStopped : ScriptDialogOutcome::kAnswered;
}
