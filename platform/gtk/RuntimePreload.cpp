#include "platform/gtk/RuntimePreload.h"

#include <gmodule.h>

#include "platform/system/StartSteps.h"

namespace platform::gtk {

RuntimePreload::RuntimePreload(const std::string& modulePath)
    : thread_([modulePath] {
        StartStep step("module-preload");
        // Through GModule, not dlopen: libraries of the engine open modules
        // of their own from their constructors (GModule's lock, then the
        // loader's), as the user-interface thread does meanwhile (GTK's
        // modules, image loaders). A plain dlopen here would take the two
        // locks the other way round and could wait for ever on that thread.
        // Never closed, as the module itself never is; a module that does
        // not open is reported by the real open, with its reason.
        GModule* module =
            g_module_open(modulePath.c_str(), G_MODULE_BIND_LOCAL);  // bound now, as the real open
        if (!module) return;
        gpointer prepare = nullptr;
        if (g_module_symbol(module, kPrepareRuntimeSymbol, &prepare) && prepare) {
          reinterpret_cast<PrepareRuntimeFunction>(prepare)();
        }
      }) {}

RuntimePreload::~RuntimePreload() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform::gtk
