#pragma once
// The scripts every top-level document of a shell browser gets at document
// start, and the names they use to reach the engine.
//
// The page's world gets window.chrome.webview.postMessage(v): it turns v into
// JSON with the JSON.stringify of document start (the page cannot replace it)
// and hands the text to a private script world by a DOM event. Only that
// world can reach the engine's message handlers, and it adds the address of
// the document (read in its own world, so the page cannot fake it). Frames get
// nothing, as in WebView2, and other sites' frames cannot post through the
// top document. The private world also reports DOMContentLoaded.
namespace platform::webkit {

constexpr const char* kBridgeWorld = "station-shell";
constexpr const char* kMessageHandler = "stationShellMessage";  // [documentUrl, json]
constexpr const char* kReadyHandler = "stationShellReady";      // documentUrl

extern const char* const kPageWorldScript;
extern const char* const kBridgeWorldScript;

}  // namespace platform::webkit
