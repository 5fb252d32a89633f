/*
 * Loads the runtime module, looks up its create function and returns the runtime that function
 * makes, owned by the caller. Each of these three steps can fail with its own message in error; a
 * successful call leaves error as it was.
 */
#include "platform/gtk/RuntimeModule.h"

#include <dlfcn.h>

#include "platform/system/StartSteps.h"

namespace platform::gtk {

std::unique_ptr<BrowserRuntime> OpenRuntimeModule(const std::string& modulePath,
                                                  const RuntimeOptions& options,
                                                  std::string& error) {
  // Never closed: the runtime's objects and the GLib types it registers must
  // outlive every browser, up to the end of the process.
  void* module = nullptr;
  {
    StartStep step("module-open");
    // RTLD_NOW makes a missing symbol fail here, where it can be reported, instead of at some
    // later call into the module.
    module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!module) {
    const char* reason = dlerror();
    error = reason ? reason : "The runtime module could not be opened: " + modulePath;
    return nullptr;
  }
  // Drops any older message, so that the dlerror after dlsym speaks of dlsym.
  dlerror();
  auto create = reinterpret_cast<CreateRuntimeFunction>(dlsym(module, kCreateRuntimeSymbol));
  if (!create) {
    const char* reason = dlerror();
    error = reason ? reason : std::string("The runtime module has no ") + kCreateRuntimeSymbol;
    return nullptr;
  }
  std::string moduleError;
  BrowserRuntime* runtime = create(&options, &moduleError);
  if (!runtime) {
    error = moduleError.empty() ? "The browser runtime could not be started." : moduleError;
    return nullptr;
  }
  return std::unique_ptr<BrowserRuntime>(runtime);
}

}  // namespace platform::gtk
