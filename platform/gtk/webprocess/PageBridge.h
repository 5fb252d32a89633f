#pragma once
// The page side of the message bridge, in the web process.
//
// Each top-level document gets window.chrome.webview.postMessage(v): it turns v
// into JSON with the JSON.stringify of that moment (the page cannot replace it)
// and hands the text to a native function of ours, which sends it to the view
// with the main frame's address, read here and not in the page, so the page
// cannot fake it. Frames get nothing, as in WebView2. The main frame's
// DOMContentLoaded is reported the same way, after the messages before it.
// A "Print" is preceded by a snapshot of the page, taken inside the page's
// call (see runtime/PrintSnapshot.h); so is window.print()'s request to the
// view (see WindowPrint.h). A frame's window.print() prints nothing. Each
// page's prints are counted until the view says it is done with each (see
// PrintsWaiting.h): one beyond what it may have waiting takes no snapshot.
#include <webkit2/webkit-web-extension.h>

// printMember, printCommand: the page message that asks for a print (its
// member printMember is the text printCommand), as the shell hands them in;
// null or empty: no message takes a snapshot.
void InstallPageBridge(WebKitWebExtension* extension, const char* printMember,
                       const char* printCommand);
