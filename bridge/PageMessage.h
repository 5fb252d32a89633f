#pragma once
// The message bridge: pages post small JSON objects ({do: "Max"}, {do: "url",
// url: {...}}) and the shell carries them out on the window that sent them.
#include <string_view>

#include "platform/browser/EventArgs.h"

class ShellWindow;

// Objects and arrays nested deeper than this are refused before anything
// reads the message: copying and writing values back as text recurse, and a
// page must not choose how deep. Real messages nest a few levels.
inline constexpr int kMaxMessageNesting = 256;

// Whether the JSON text nests objects and arrays at most maxDepth deep.
// Iterative, one pass over the text; brackets inside strings do not count.
bool NestingWithin(std::string_view json, int maxDepth);

// Carries out one page message of window's page. Messages from pages other
// than the server's, the offline page and local.assets are ignored, as are
// messages without a known command, messages nested too deep, every message
// of a window that is closing, and all messages while no main window lives.
void HandlePageMessage(const platform::TCoreWebView2WebMessageReceivedEventArgs& args,
                       ShellWindow& window);
