#pragma once
// What the browser engine reads from the environment at its start, set by
// the program before the display opens and before any thread runs (the
// environment is not safe to change once threads read it).
namespace platform {

// When no browser composites (the settings' compositing is off: the first
// browser draws without it and the others never do), the engine is told so
// before its start. It then skips setting up OpenGL for compositing it will
// never do: loading the graphics driver (Mesa's, with LLVM inside, on a desk
// without a GPU) cost the first browser some 70 ms, and the first page's load
// 25 ms more. Its web processes inherit the hints. A hint already in the
// environment is kept.
void PrepareBrowserEngine(bool firstBrowserCompositing);

}  // namespace platform
