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
  forms_detail::SetUpTitleBar(strip.pl_task, {282, 3, 230, 33}, 57);
  forms_detail::SetUpNoticeLine(strip.plNotice);

  WVBrowser1.TargetCompatibleBrowserVersion = "126.0.2592.51";
  WVBrowser1.AllowSingleSignOnUsingOSPrimaryAccount = true;

  LoadedDesign();
}
