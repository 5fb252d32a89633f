#pragma once
// Calls from the shell back into a page: the close callback `ref(...)` that a
// closing child window's page sends to the page that opened it.
#include <nlohmann/json.hpp>

class ShellWindow;

// After a window's "close": when "ref" is above 0, runs "ref(" + val + ");"
// in the page of the window that opened it (val read as text, "{}" when it is
// shorter than 3 bytes). A window without an open opener (the main window, a
// child whose opener has closed) drops the callback silently. The closing
// window must still exist (it is freed at a later turn of the loop).
void CloseCallback(const nlohmann::json& params, const ShellWindow& closing);
