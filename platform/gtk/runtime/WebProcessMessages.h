#pragma once
// What the runtime tells the web process extension (StationShellWebProcess.so):
// the hosts whose http(s) requests go to the asset scheme. Handed over as a
// GVariant "as", at the start of each web process and again on every change.
namespace platform::webkit {

constexpr const char* kAssetHostsMessage = "station-shell.asset-hosts";
// Folder of the extension, below the browser data folder.
constexpr const char* kWebProcessFolder = "webprocess";

}  // namespace platform::webkit
