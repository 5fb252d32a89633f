#pragma once
// What the browser engine reads from the environment at its start, set by
// the program before the display opens and before any thread runs (the
// environment is not safe to change once threads read it).
namespace platform {

// When no browser composites (the settings' compositing is off: the first
// browser draws without it and the others never do), the engine is told so
// before its start, and told to leave out the renderer that carries
// composited frames. It then sets up less of OpenGL: without a GPU (Mesa's
// driver, with LLVM inside) the first view's start took some 45 ms less in
// the start benchmark. Its web processes inherit the hints. A hint already
// in the environment is kept.
void PrepareBrowserEngine(bool firstBrowserCompositing);

}  // namespace platform
