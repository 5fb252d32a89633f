#pragma once
// What the runtime and the web process extension (StationShellWebProcess.so)
// tell each other, as WebKit user messages.
namespace platform::webkit {

// Runtime to extension: the hosts whose http(s) requests go to the asset
// scheme. A GVariant "as", at the start of each web process and again on every
// change.
constexpr const char* kAssetHostsMessage = "station-shell.asset-hosts";

// Extension to view: a page's chrome.webview.postMessage, "(ss)": the address
// of the posting document and the message as JSON.
constexpr const char* kPageMessage = "station-shell.page-message";
// Extension to view, just before the kPageMessage of a Print: the page as it
// stood when it posted it (see PrintSnapshot.h), "(sasastt)": the document, the
// font families it uses, the addresses of the resources its tokens stand for
// (see kPrintResourceToken), the size of a document left out for being over
// kMaxPrintSnapshotBytes (the document is empty then; 0 when it came), and the
// print's serial among the page's prints waiting (see PrintsWaiting.h): 0 when
// the page had as many waiting as it may, and no snapshot was taken.
constexpr const char* kPrintSnapshotMessage = "station-shell.print-snapshot";
// Extension to view, after a kPrintSnapshotMessage: the page called
// window.print(), "(ss)": the address of the document and an empty text.
constexpr const char* kPrintRequestMessage = "station-shell.print-request";
// View to extension: the view is done with the print of a kPrintSnapshotMessage
// (it ended, or was refused or dropped), "t": its serial.
constexpr const char* kPrintDoneMessage = "station-shell.print-done";
// Extension to view: window.print() in a frame, which prints nothing, "(ss)":
// the address of the top document and an empty text. Once per frame's document.
constexpr const char* kFramePrintMessage = "station-shell.frame-print";
// Extension to view: the top document's DOMContentLoaded, "(ss)": its address
// and an empty text.
constexpr const char* kDocumentReadyMessage = "station-shell.document-ready";

// Extension to view, after each dragenter and dragover in any frame, once the
// page's handlers have run: "(b)", whether the page cancelled it (it takes a
// drop there; see DropWatch.h).
constexpr const char* kDropZoneMessage = "station-shell.drop-zone";

// View to extension, and the extension's reply: is the page's web process
// still answering? No parameters; the reply comes from the process's main
// thread, where the page's scripts run.
constexpr const char* kPingMessage = "station-shell.ping";

// Runtime to extension, at the start of each web process: "(ass)", the asset
// hosts (as kAssetHostsMessage) and the fontconfig file the process reads its
// fonts from ("" for the system's; a print's own fonts, see PrintFonts.h).
// Then the member and the text of the page message that asks for a print
// (RuntimeOptions::printCommandMember, printCommand).
constexpr const char* kInitializationDataType = "(assss)";

}  // namespace platform::webkit
