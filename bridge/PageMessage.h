#pragma once
// The message bridge: pages post small JSON objects ({do: "Max"}, {do: "url",
// url: {...}}) and the shell carries them out on the window that sent them.
#include "platform/browser/EventArgs.h"

class TFWIN;

// Carries out one page message. windowNumber: 1 for the main window, else the
// child window's number; window: null for the main window, else the child.
// Messages from pages other than the server's, the offline page and
// local.assets are ignored, as are messages without a known command.
void HandlePageMessage(const platform::TCoreWebView2WebMessageReceivedEventArgs& args,
                       int windowNumber, TFWIN* window);
