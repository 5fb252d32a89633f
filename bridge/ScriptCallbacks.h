#pragma once
// Calls from the shell back into a page: the close callback `ref(...)` that a
// closing child window's page sends to the page that opened it.
#include <nlohmann/json.hpp>

class TFWIN;

// After a child window's "close": when "ref" is above 0, runs
// "ref(" + val + ");" in the opener's page (val read as text, "{}" when it is
// shorter than 3 bytes). Opener number 1 or less is the main window; a higher
// one a child window, and an empty entry drops the callback silently. The
// closing window must still exist (it is freed at a later turn of the loop).
void CloseCallback(const nlohmann::json& params, TFWIN& closing);
