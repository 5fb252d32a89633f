#pragma once
// The stored layout of a child browser window. TFWIN (childwindow/uwin.h)
// adds the behaviour.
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
  platform::TPanel pl_task{this, "pl_task"};
  platform::TPanel plMin{&pl_task, "plMin"};
  platform::TPanel plMax{&pl_task, "plMax"};
  platform::TPanel plMax2{&pl_task, "plMax2"};
  platform::TPanel plClose{&pl_task, "plClose"};
  platform::TImage imgMin{&plMin, "imgMin"};
  platform::TImage imgMax{&plMax, "imgMax"};
  platform::TImage imgMax2{&plMax2, "imgMax2"};
  platform::TImage imgCls{&plClose, "imgCls"};
  platform::TWVBrowser WVBrowser1;
};
