#pragma once
// How the shell's browsers meet context menus, accelerator keys, server
// certificate errors and failed navigations, and what every browser is set
// to when it is made.
#include <string>
#include <string_view>

#include "platform/browser/EventArgs.h"
#include "platform/browser/WVBrowser.h"

// Empties the menu unless the settings unlock it (rMenu); an empty menu is not shown.
void ApplyContextMenuPolicy(platform::TCoreWebView2ContextMenuRequestedEventArgs& args);

// Keeps the browser's default: a rejected certificate stays rejected.
void ApplyCertificateErrorPolicy(
    platform::TCoreWebView2ServerCertificateErrorDetectedEventArgs& args);

// Whether a window's browser refuses to navigate its page there: to a file:
// address (a file of the desk in place of the application, whose page could
// then never post Home), or to anything dropped onto the view that the page
// did not take itself. Everything else proceeds unchanged.
bool IsRefusedNavigation(const platform::TCoreWebView2NavigationStartingEventArgs& args);

// Cancels a refused navigation (the page stays), with a line in the support log.
void ApplyNavigationPolicy(platform::TCoreWebView2NavigationStartingEventArgs& args,
                           const std::string& windowName);

// Whether the main browser swallows the key: on key-down only, P (print) and
// F1 to F12 (help, reload, developer tools, ...).
bool IsSwallowedAcceleratorKey(platform::COREWEBVIEW2_KEY_EVENT_KIND kind, unsigned virtualKey);

// Marks swallowed keys handled, so that the browser takes no action on them.
void ApplyAcceleratorKeyPolicy(platform::TCoreWebView2AcceleratorKeyPressedEventArgs& args);

// One line in the support log for a navigation that failed: the window
// ("main window", "child window 3"), the browser's error status and the HTTP
// status; never the address, which would show the server's.
void LogNavigationFailure(std::string_view window,
                          const platform::TCoreWebView2NavigationCompletedEventArgs& args);

// The user agent of every shell browser, replacing the engine's own.
inline constexpr char kShellUserAgent[] = "Tembrix Duranol";

// Print defaults of a newly created browser: no header title, no footer
// address, header and footer off. The paper stays the printer's own.
void PreparePrintSettings(platform::TWVBrowser& browser);
