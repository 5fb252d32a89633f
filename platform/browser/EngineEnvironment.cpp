#include "platform/browser/EngineEnvironment.h"

#include <stdlib.h>

namespace platform {

void PrepareBrowserEngine(bool firstBrowserCompositing) {
  if (firstBrowserCompositing) return;
  // WebKit's own switches (read once, when it starts): no compositing, and
  // so no DMA-BUF renderer to carry composited frames.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace platform
