#pragma once
// Opening the browser runtime module (the loader library of the browser data
// folder) and creating its runtime.
#include <memory>
#include <string>

#include "platform/browser/BrowserRuntime.h"

namespace platform::gtk {

// Null with error set (the system's message, dlerror or the module's own)
// when the module cannot be opened or its runtime cannot start.
std::unique_ptr<BrowserRuntime> OpenRuntimeModule(const std::string& modulePath,
                                                  const RuntimeOptions& options,
                                                  std::string& error);

}  // namespace platform::gtk
