#pragma once
// What the browser engine reads from the environment at its start, set by
// the program before the display opens and before any thread runs (the
// environment is not safe to change once threads read it).
#include <stdlib.h>
#include <string.h>

namespace platform {

// WebKit's own switches in the environment that the shell sets or reads.
inline constexpr char kNoCompositingSwitch[] = "WEBKIT_DISABLE_COMPOSITING_MODE";
inline constexpr char kNoDmabufRendererSwitch[] = "WEBKIT_DISABLE_DMABUF_RENDERER";
inline constexpr char kNoSandboxSwitch[] = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

// Whether WebKit takes the switch as on: set to anything but "0", as WebKit
// reads it. (Inline: the runtime module reads the switches too.)
inline bool EngineSwitchOn(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && strcmp(value, "0") != 0;
}

// When no browser composites (the settings' compositing is off: the first
// browser draws without it and the others never do), the engine is told so
// before its start, and told to leave out the renderer that carries
// composited frames. It then sets up less of OpenGL: without a GPU (Mesa's
// driver, with LLVM inside) the first view's start took some 45 ms less in
// the start benchmark. Its web processes inherit the hints. A hint already
// in the environment is kept.
void PrepareBrowserEngine(bool firstBrowserCompositing);

}  // namespace platform
