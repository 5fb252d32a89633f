#pragma once
// The title-bar strip of the frameless browser windows (main and child): a
// panel with four cells, each holding its glyph; and the notice line along
// the window's bottom edge, where the shell tells the operator what it did to
// the page (hidden until then). Declared once here; each layout holds one,
// after the controls they lie above.
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"

struct TitleStrip {
  explicit TitleStrip(platform::TForm* form)
      : pl_task(form, "pl_task"), plNotice(form, "plNotice") {}

  platform::TPanel pl_task;
  platform::TPanel plMin{&pl_task, "plMin"};
  platform::TPanel plMax{&pl_task, "plMax"};
  platform::TPanel plMax2{&pl_task, "plMax2"};
  platform::TPanel plClose{&pl_task, "plClose"};
  platform::TImage imgMin{&plMin, "imgMin"};
  platform::TImage imgMax{&plMax, "imgMax"};
  platform::TImage imgMax2{&plMax2, "imgMax2"};
  platform::TImage imgCls{&plClose, "imgCls"};
  platform::TPanel plNotice;
};
