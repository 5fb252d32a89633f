#pragma once
// The graphics driver loaded ahead of WebKit, when a browser composites.
// WebKit's first settings object then sets up its display for OpenGL (EGL)
// on the user-interface thread,
// which loads the driver (Mesa's, with LLVM inside on a desk without a GPU):
// about 70 ms of mapping and relocating before the first view can be made.
// Done here first, on the preload thread, with a display of its own that
// needs no window system, WebKit later finds the driver's libraries loaded.

namespace platform::webkit {

// Initialises EGL's surfaceless display and keeps it for the run (ending it
// would unload the driver again). Nothing happens where EGL has no such
// display; WebKit then loads the driver itself, as before.
void LoadGraphicsDriverAhead();

}  // namespace platform::webkit
