#include "forms/FMainLayout.h"

#include "forms/DesignHelpers.h"

using namespace platform;

// Parents are set up before their children, so that a designed size given to
// a parent never moves an anchored child.
TFMainLayout::TFMainLayout(TForm* owner) : TForm(owner, "FMain") {
  // The window has no system frame or caption bar: every backend shows forms
  // undecorated, the shell draws its own title-bar strip.
  Caption = "FMain";
  SetBounds(0, 0, 912, 570);
  Position = TPosition::poScreenCenter;

  WVWindowParent1.Align = TAlign::alClient;
  WVWindowParent1.DoubleBuffered = true;
  WVWindowParent1.Browser = &WVBrowser1;

  // Splash panel; the window's creation makes it fill the client area.
  Panel1.SetBounds(0, 0, 912, 570);
  Panel1.WordWrap = true;
  Panel1.Alignment = TAlignment::taCenter;
  Panel1.Caption = "精彩正在开启...";
  Panel1.Font.Height = 20;

  // Footer line of the splash panel.
  pl_right.Align = TAlign::alBottom;
  pl_right.Height = 47;
  pl_right.ParentColor = true;
  pl_right.Alignment = TAlignment::taRightJustify;
  pl_right.WordWrap = false;
  pl_right.Caption = "检测站收费系统";
  pl_right.Font.Height = 14;

  // Title-bar strip: its place, size and cells come from LayoutTitleBar.
  pl_task.SetBounds(714, 3, 146, 38);
  pl_task.Anchors = akTop | akRight;
  pl_task.ParentColor = false;
  pl_task.Visible = false;

  // Cells, left to right by their designed left edges.
  TPanel* cells[] = {&plMin, &plMax, &plMax2, &plClose};
  int left = 2;
  for (TPanel* cell : cells) {
    cell->SetBounds(left, 0, 48, 38);
    cell->Align = TAlign::alRight;
    cell->ParentColor = true;  // the strip's colour until the mouse is over the glyph
    cell->Visible = false;
    left += 48;
  }
  forms_detail::SetUpGlyph(imgMin, 0, "min");
  forms_detail::SetUpGlyph(imgMax, 1, "max");
  forms_detail::SetUpGlyph(imgMax2, 2, "restore");
  forms_detail::SetUpGlyph(imgCls, 3, "close");

  WVBrowser1.TargetCompatibleBrowserVersion = "126.0.2592.51";
  WVBrowser1.AllowSingleSignOnUsingOSPrimaryAccount = true;

  LoadedDesign();
}
