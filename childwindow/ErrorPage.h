#pragma once
// The page a child window shows when its own page cannot be loaded: what
// failed, in words and as the browser's status number, never the address
// (which would show the protected server address in clear). A child has no
// offline page and no retry; the page's only button closes the window.
#include <string>

#include "platform/browser/WebView2Types.h"

// What failed, for the user: one short line.
std::string DescribeLoadFailure(platform::COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus);

// The whole page, for NavigateToString. stripColorText colours its
// draggable strip, as on the main window's offline page.
std::string BuildChildErrorPage(platform::COREWEBVIEW2_WEB_ERROR_STATUS status, int httpStatus,
                                const std::string& stripColorText);
