#include "platform/browser/EngineEnvironment.h"

#include <stdlib.h>

namespace platform {

void PrepareBrowserEngine(bool firstBrowserCompositing) {
  if (firstBrowserCompositing) return;
  // WebKit's own switches (read once, when it starts): no compositing, and
  // so no DMA-BUF renderer to carry composited frames.
  setenv(kNoCompositingSwitch, "1", 0);
  setenv(kNoDmabufRendererSwitch, "1", 0);
}

}  // namespace platform
