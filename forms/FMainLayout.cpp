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
  forms_detail::SetUpTitleBar(strip.pl_task, {714, 3, 146, 38}, 48);
  forms_detail::SetUpNoticeLine(strip.plNotice);

  WVBrowser1.TargetCompatibleBrowserVersion = "126.0.2592.51";
  WVBrowser1.AllowSingleSignOnUsingOSPrimaryAccount = true;

  LoadedDesign();
}
