#include "platform/gtk/runtime/GraphicsWarmup.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "platform/browser/EngineEnvironment.h"

namespace platform::webkit {

namespace {

bool HasClientExtension(const char* name) {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!extensions) return false;
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

void LoadGraphicsDriverAhead() {
  // Told that nothing composites (platform/browser/EngineEnvironment.h),
  // WebKit loads the driver only at its first load, where loading it here
  // first would not help (GraphicsWarmup.h).
  if (EngineSwitchOn(kNoCompositingSwitch)) return;
  if (!HasClientExtension("EGL_MESA_platform_surfaceless")) return;
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return;
  EGLDisplay display =
      getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return;
  EGLint major = 0, minor = 0;
  eglInitialize(display, &major, &minor);  // kept: the driver stays loaded
}

}  // namespace platform::webkit
