#include "forms/FMyDialogsLayout.h"

#include "forms/DesignHelpers.h"

using namespace platform;

namespace {

void SetUpMessagePanel(TPanel& panel, int top, int width, int height) {
  panel.SetBounds(0, top, width, height);
  panel.Color = clWhite;
  panel.WordWrap = true;
  panel.Font.Height = 32;
}

void SetUpButton(TBitBtn& button, int left, int top, const std::string& caption, TBitBtnKind kind,
                 int modalResult) {
  button.SetBounds(left, top, 98, 38);
  button.Anchors = akTop | akRight | akBottom;
  button.Caption = caption;
  button.ButtonKind = kind;
  button.ModalResult = modalResult;
  button.Font.Height = 16;
}

// The offer to stop a page's dialogs, at the left of a button row; shown
// only while a page raises one dialog after another. Only a press of its own
// makes it: no key that answers the dialog (Escape, Enter) is bound to it.
void SetUpStopButton(TBitBtn& button) {
  SetUpButton(button, 8, 8, "阻止此页再显示对话框", TBitBtnKind::bkCustom, mrCancel);
  button.Width = 240;
  button.Anchors = akTop | akLeft | akBottom;
  button.Visible = false;
}

}  // namespace

// Parents are set up before their children, so that a designed size given to
// a parent never moves an anchored child.
TFMyDialogsLayout::TFMyDialogsLayout(TForm* owner) : TForm(owner, "FMyDialogs") {
  // No frame or caption bar (every backend shows forms undecorated); centred
  // on its owner form, or on the main form when it has none.
  Caption = "FMyDialogs";
  SetBounds(0, 0, 511, 295);
  Position = TPosition::poOwnerFormCenter;

  // Title strip; a mouse press on it moves the dialog.
  pl_task.SetBounds(0, 0, 511, 31);
  pl_task.Align = TAlign::alTop;

  plClose.SetBounds(463, 0, 48, 31);
  plClose.Align = TAlign::alRight;
  plClose.ParentColor = true;  // the strip's colour until the mouse is over the glyph
  plClose.Tag = -999;
  forms_detail::SetUpGlyph(imgCls, 3, "close");

  SetUpMessagePanel(plmsg, 31, 368, 89);
  plmsg.Caption = "这里是个提示";

  // Two-button row of confirm and prompt: Escape presses BBCancal, Enter BBOK2.
  plbb2.SetBounds(0, 241, 511, 54);
  plbb2.Align = TAlign::alBottom;
  SetUpButton(BBCancal, 407, 9, " 取 消 ", TBitBtnKind::bkCancel, mrCancel);
  BBCancal.Cancel = true;
  SetUpButton(BBOK2, 303, 8, "&O 确 定 ", TBitBtnKind::bkOK, mrOK);
  BBOK2.Default = true;
  SetUpStopButton(BBStop2);

  // One-button row of alert: Enter presses BBOK wherever the focus is, and
  // Escape too (the alert's only answer).
  plbb1.SetBounds(0, 187, 511, 54);
  plbb1.Align = TAlign::alBottom;
  plbb1.Visible = false;
  SetUpButton(BBOK, 408, 8, "&O 确 定  ", TBitBtnKind::bkOK, mrOK);
  BBOK.Default = true;  // of the two rows only the one showing answers
  BBOK.Cancel = true;
  SetUpStopButton(BBStop);

  // Question panel of prompt.
  SetUpMessagePanel(plmsgquery, 31, 368, 137);
  lbmsg.SetBounds(16, 24, 336, 41);
  lbmsg.Anchors = akTop | akLeft | akRight;
  lbmsg.AutoSize = false;
  lbmsg.Caption = "lbmsg";
  // A label and an edit box take their panel's font; a label's caption starts
  // at its left edge.
  lbmsg.Font.Height = plmsgquery.Font.Height;
  lbmsg.Alignment = TAlignment::taLeftJustify;
  edmsg.SetBounds(16, 90, 336, 49);
  edmsg.Anchors = akTop | akLeft | akRight;
  edmsg.AutoSize = false;
  edmsg.Text = "edmsg";
  edmsg.Font.Height = plmsgquery.Font.Height;

  LoadedDesign();
}
