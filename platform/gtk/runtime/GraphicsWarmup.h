#pragma once
// The graphics driver loaded ahead of WebKit, when a browser composites.
// WebKit's first settings object then sets up its display for OpenGL (EGL)
// on the user-interface thread, which loads the driver (Mesa's, with LLVM
// inside on a desk without a GPU): some 60 ms of mapping and relocating
// before the first view can be made. Done first on the preload thread, with
// a display of its own that needs no window system, it leaves WebKit the
// driver's libraries loaded. (When nothing composites, WebKit is told so and
// loads the driver later, at the first load, where this would not help:
// the libraries' loads wait for each other whichever thread makes them.)

namespace platform::webkit {

// Initialises EGL's surfaceless display and keeps it for the run (ending it
// would unload the driver again). Nothing happens where EGL has no such
// display; WebKit then loads the driver itself, as before.
void LoadGraphicsDriverAhead();

}  // namespace platform::webkit
