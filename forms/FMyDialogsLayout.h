#pragma once
// The stored layout of the shared script dialog. TFMyDialogs
// (dialogs/uMyDialogs.h) adds the behaviour.
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"

class TFMyDialogsLayout : public platform::TForm {
 public:
  explicit TFMyDialogsLayout(platform::TForm* owner = nullptr);

  // In stacking order: later controls lie above earlier ones.
  platform::TPanel pl_task{this, "pl_task"};
  platform::TPanel plClose{&pl_task, "plClose"};
  platform::TImage imgCls{&plClose, "imgCls"};
  platform::TPanel plmsg{this, "plmsg"};
  platform::TPanel plbb2{this, "plbb2"};
  platform::TBitBtn BBCancal{&plbb2, "BBCancal"};
  platform::TBitBtn BBOK2{&plbb2, "BBOK2"};
  platform::TBitBtn BBStop2{&plbb2, "BBStop2"};
  platform::TPanel plbb1{this, "plbb1"};
  platform::TBitBtn BBOK{&plbb1, "BBOK"};
  platform::TBitBtn BBStop{&plbb1, "BBStop"};
  platform::TPanel plmsgquery{this, "plmsgquery"};
  platform::TLabel lbmsg{&plmsgquery, "lbmsg"};
  platform::TEdit edmsg{&plmsgquery, "edmsg"};
};
