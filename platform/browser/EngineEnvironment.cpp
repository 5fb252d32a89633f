#include "platform/browser/EngineEnvironment.h"

#include <stdlib.h>

namespace platform {

void PrepareBrowserEngine(bool firstBrowserCompositing) {
  // WebKit's own switch for this (it reads it once, when it starts).
  if (!firstBrowserCompositing) setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

}  // namespace platform
