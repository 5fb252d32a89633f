#pragma once
// The web process's way of putting a piece of its own into a page's script
// world: a script that evaluates to an installer function, called once with
// a native function it may keep (the page's postMessage, window.print, the
// FontFace record all go in this way).
#include <jsc/jsc.h>

// Evaluates installer in context and calls the result with native. A script
// fault is logged as "<failure>: <message>" and cleared; the native value
// stays the caller's.
void CallScriptInstaller(JSCContext* context, const char* installer, JSCValue* native,
                         const char* failure);
