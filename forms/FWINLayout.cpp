#include "forms/FWINLayout.h"

#include "forms/DesignHelpers.h"

using namespace platform;

// Parents are set up before their children, so that a designed size given to
// a parent never moves an anchored child.
TFWINLayout::TFWINLayout(TForm* owner) : TForm(owner, "FWIN") {
  // No frame or caption bar (every backend shows forms undecorated); always
  // above the other windows, centred on the window that owns it.
  Caption = "FWIN";
  SetBounds(0, 0, 512, 395);
  FormStyle = TFormStyle::fsStayOnTop;
  Position = TPosition::poOwnerFormCenter;

  WVWindowParent1.Align = TAlign::alClient;
  WVWindowParent1.Browser = &WVBrowser1;

  // Wait panel; opening the window makes it fill the client area.
  Panel1.SetBounds(0, 0, 512, 395);
  Panel1.Alignment = TAlignment::taCenter;
  Panel1.Caption = "请稍候...";
  Panel1.Font.Height = 48;

  // Title-bar strip: its place, size and cells come from LayoutTitleBar.
  pl_task.SetBounds(282, 3, 230, 33);
  pl_task.Anchors = akTop | akRight;
  pl_task.ParentColor = false;
  pl_task.Visible = false;

  // Cells, left to right by their designed left edges.
  TPanel* cells[] = {&plMin, &plMax, &plMax2, &plClose};
  int left = 2;
  for (TPanel* cell : cells) {
    cell->SetBounds(left, 0, 57, 33);
    cell->Align = TAlign::alRight;
    cell->ParentColor = true;  // the strip's colour until the mouse is over the glyph
    cell->Visible = false;
    left += 57;
  }
  forms_detail::SetUpGlyph(imgMin, 0, "min");
  forms_detail::SetUpGlyph(imgMax, 1, "max");
  forms_detail::SetUpGlyph(imgMax2, 2, "restore");
  forms_detail::SetUpGlyph(imgCls, 3, "close");

  WVBrowser1.TargetCompatibleBrowserVersion = "126.0.2592.51";
  WVBrowser1.AllowSingleSignOnUsingOSPrimaryAccount = true;

  LoadedDesign();
}
