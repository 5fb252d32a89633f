#pragma once
// The message bridge: pages post small JSON objects ({do: "Max"}, {do: "url",
// url: {...}}) and the shell carries them out on the window that sent them.
#include <string_view>

#include "platform/browser/EventArgs.h"

class TFWIN;

// Objects and arrays nested deeper than this are refused before anything
// reads the message: copying and writing values back as text recurse, and a
// page must not choose how deep. Real messages nest a few levels.
inline constexpr int kMaxMessageNesting = 256;

// Whether the JSON text nests objects and arrays at most maxDepth deep.
// Iterative, one pass over the text; brackets inside strings do not count.
bool NestingWithin(std::string_view json, int maxDepth);

// Carries out one page message. windowNumber: 1 for the main window, else the
// child window's number; window: null for the main window, else the child.
// Messages from pages other than the server's, the offline page and
// local.assets are ignored, as are messages without a known command, messages
// nested too deep, and every message of a child window that is closing.
void HandlePageMessage(const platform::TCoreWebView2WebMessageReceivedEventArgs& args,
                       int windowNumber, TFWIN* window);
