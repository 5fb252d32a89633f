#pragma once
// The stored layout of a child browser window. TFWIN (childwindow/uwin.h)
// adds the behaviour.
#include "forms/TitleStrip.h"
#include "platform/browser/WVBrowser.h"
#include "platform/browser/WVWindowParent.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"

class TFWINLayout : public platform::TForm {
 public:
  explicit TFWINLayout(platform::TForm* owner);

  // In stacking order: later controls lie above earlier ones.
  platform::TWVWindowParent WVWindowParent1{this, "WVWindowParent1"};
  platform::TPanel Panel1{this, "Panel1"};
  TitleStrip strip{this};
  platform::TWVBrowser WVBrowser1;
};
