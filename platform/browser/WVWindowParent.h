#pragma once
// TWVWindowParent: the control in which a browser draws.
#include "platform/toolkit/Controls.h"

namespace platform {

class TWVBrowser;

class TWVWindowParent : public TControl {
 public:
  TWVWindowParent(TControl* parent, std::string name)
      : TControl(parent, std::move(name), TControlKind::BrowserHost) {}
  TWVBrowser* Browser = nullptr;
  bool DoubleBuffered = false;
  // Sets the browser's bounds to this control's client area.
  void FitToHost();
};

}  // namespace platform
