#pragma once
// New-window requests of the shell's browsers: the address carries the child
// window's parameters after a "#". And the rule every child page obeys: it
// stays on the server's origin.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/browser/EventArgs.h"

class ShellWindow;

// The "url" parameters carried by a new-window address: the server address, a
// path, "#", then up to five comma-separated items m, w, h, bt, t. Nothing for
// any other address, or when the path would leave the server's origin.
// Decoder errors pass through.
std::optional<nlohmann::json> ResolveNewWindowAddress(const std::string& address);

// The browser's new-window request in any window: handled here always (the
// browser never opens a window of its own); opens the child or says "Wrong URL".
// A closing window's request opens nothing.
void HandleNewWindowRequest(platform::TCoreWebView2NewWindowRequestedEventArgs& args,
                            ShellWindow& requester);

// Whether the server address directly followed by path still has the
// server's scheme, host and port, as a browser would read it. Decoder errors
// pass through; the joined address is wiped.
bool StaysOnServerOrigin(const std::string& path);
