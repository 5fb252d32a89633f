#pragma once
// The stored layout of the main window: its controls with their designed
// properties. TFMain (mainwindow/uMain.h) adds the behaviour.
#include "forms/TitleStrip.h"
#include "platform/browser/WVBrowser.h"
#include "platform/browser/WVWindowParent.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"

class TFMainLayout : public platform::TForm {
 public:
  explicit TFMainLayout(platform::TForm* owner = nullptr);

  // In stacking order: later controls lie above earlier ones.
  platform::TWVWindowParent WVWindowParent1{this, "WVWindowParent1"};
  platform::TPanel Panel1{this, "Panel1"};
  platform::TPanel pl_right{&Panel1, "pl_right"};
  TitleStrip strip{this};
  platform::TWVBrowser WVBrowser1;
};
