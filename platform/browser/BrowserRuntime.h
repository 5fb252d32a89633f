#pragma once
// The browser runtime's side of the component: what a runtime module (the
// WebKitGTK one, or the in-memory one for tests) provides. The loader opens
// the module; each TWVBrowser drives one BrowserEngine. All calls and events
// on the user-interface thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/browser/EventArgs.h"
#include "platform/browser/WebView2Types.h"
#include "platform/system/StartSteps.h"

namespace platform {

// Who uses the browser data folder besides this process, as the runtime
// finds out at its start.
enum class DataFolderUse {
  kAlone,        // no other copy of the program uses it
  kAnotherCopy,  // another copy runs on it now
  kUnknown,      // the runtime could not find out (no lock of its own)
};

struct RuntimeOptions {
  std::string userDataFolder;  // cookies, cache and local storage live below it
  std::string browserDataFolder;
  // The first browser (the main window's) draws with accelerated compositing;
  // later ones (child windows) never do.
  bool firstBrowserCompositing = false;
  // Whether the data an earlier run left (cookies, storage, caches) is set
  // aside and removed before the first browser opens the folder, given who
  // uses it now: the shell's rule. Null: it is kept.
  bool (*setAsideEarlierData)(DataFolderUse use) = nullptr;
  // The page message that asks for a print, as the shell reads it: its
  // member `printCommandMember` is the text `printCommand`. Such a message
  // takes the page's print snapshot before it leaves the page. Empty: none.
  std::string printCommandMember;
  std::string printCommand;
  // Notes a step of the start-up in the program's record of them
  // (platform/system/StartSteps.h; the module has a copy of its own). Null: none.
  StartStepNote noteStartStep = nullptr;
};

// What the shell decides for one browser beyond WebView2's settings (the
// rules and their numbers live with the shell's windows); the component and
// the engine only carry it out. Set before the browser is created.
struct BrowserOptions {
  // How long the engine waits for the server's answer (the main document's
  // response: its headers, with the first bytes of the body that WebKit reads
  // to tell the content's type) to a top-level navigation: then it stops it,
  // which completes as failed with COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT. A
  // server that has answered is never cut. 0: no limit.
  int navigationAnswerLimitMs = 0;
  // Scripts asked for while the page's web process is gone are held, at most
  // mostHeldScripts of them and mostHeldBytes in all, and run in the next
  // document that loads when heldMayRunIn(address of the document whose
  // process ended, address of the one loaded) says so; every other one is
  // dropped, with a line in the log. Without heldMayRunIn none ever runs.
  std::size_t mostHeldScripts = 0;
  std::size_t mostHeldBytes = 0;
  std::function<bool(const std::string& ended, const std::string& loaded)> heldMayRunIn;
};

// What an engine reports to its browser component, in WebView2's terms.
class BrowserEngineEvents {
 public:
  virtual ~BrowserEngineEvents() = default;
  virtual void EngineCreated() = 0;
  virtual void EngineNavigationStarting(TCoreWebView2NavigationStartingEventArgs& args) = 0;
  virtual void EngineNavigationCompleted(TCoreWebView2NavigationCompletedEventArgs& args) = 0;
  // source: the address of the document that loaded (as a web message's Source).
  virtual void EngineDOMContentLoaded(const std::string& source) = 0;
  virtual void EngineWebMessageReceived(TCoreWebView2WebMessageReceivedEventArgs& args) = 0;
  // The page called window.print(); the engine shows no dialog of its own,
  // and a Print that follows inside the handler prints the page as it stood
  // when it asked.
  virtual void EnginePrintRequested(TCoreWebView2PrintRequestedEventArgs& args) = 0;
  virtual void EngineNewWindowRequested(TCoreWebView2NewWindowRequestedEventArgs& args) = 0;
  // The answer (Accepted, ResultText) is read when this returns.
  virtual void EngineScriptDialogOpening(TCoreWebView2ScriptDialogOpeningEventArgs& args) = 0;
  virtual void EngineAcceleratorKeyPressed(TCoreWebView2AcceleratorKeyPressedEventArgs& args) = 0;
  virtual void EngineContextMenuRequested(TCoreWebView2ContextMenuRequestedEventArgs& args) = 0;
  virtual void EngineServerCertificateErrorDetected(
      TCoreWebView2ServerCertificateErrorDetectedEventArgs& args) = 0;
  // The view's web process ended (crash, kill, memory limit): its page is
  // gone (kind RENDER_PROCESS_EXITED). Or it does not answer (kind
  // RENDER_PROCESS_UNRESPONSIVE): raised again every few seconds for as long
  // as it does not, as WebView2 does; the page stays.
  virtual void EngineProcessFailed(TCoreWebView2ProcessFailedEventArgs& args) = 0;
  // A page of the view is about to download a file: the handler says where
  // it goes, or cancels it (args.ResultFilePath, args.Cancel are read when
  // this returns).
  virtual void EngineDownloadStarting(TCoreWebView2DownloadStartingEventArgs& args) = 0;
};

using PrintCompletedHandler = std::function<void(COREWEBVIEW2_PRINT_STATUS status)>;

// One browser view. Operations are asynchronous; their outcome shows only in
// the events that follow.
class BrowserEngine {
 public:
  virtual ~BrowserEngine() = default;
  virtual void ApplySettings(const TCoreWebView2Settings& settings) = 0;
  virtual void Navigate(const std::string& uri) = 0;
  virtual void NavigateToString(const std::string& html) = 0;
  // Runs the script in the top document's main world; the result is dropped.
  virtual void ExecuteScript(const std::string& script) = 0;
  virtual void ClearBrowsingData(std::uint32_t kinds) = 0;
  virtual void SetVirtualHostNameToFolderMapping(const std::string& host, const std::string& folder,
                                                 COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) = 0;
  // Prints the current page to the default printer without a dialog; done
  // runs once, on the user-interface thread, with the job's outcome.
  virtual void Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done) = 0;
  virtual void MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual void NotifyParentWindowPositionChanged() = 0;
  // Sets the view's bounds to its host's client area.
  virtual void FitToHost() = 0;
  // Ends the view's web process (one that does not answer): EngineProcessFailed
  // follows (kind RENDER_PROCESS_EXITED, reason TERMINATED), maybe before this
  // returns, and for every view that shared the process.
  virtual void TerminateRenderProcess() = 0;
};

class BrowserRuntime {
 public:
  virtual ~BrowserRuntime() = default;
  // Whether the shared browser environment exists.
  virtual bool Ready() const = 0;
  // The runtime's collected error messages, one text.
  virtual std::string ErrorText() const = 0;
  // Creates a browser drawing inside nativeHost (the backend's handle of the
  // host control) with the shell's options for it. events.EngineCreated()
  // follows once it is ready; events must outlive the engine.
  virtual std::unique_ptr<BrowserEngine> CreateBrowser(void* nativeHost,
                                                       BrowserEngineEvents& events,
                                                       const BrowserOptions& options) = 0;
};

// The entry point a runtime module exports (C linkage, looked up by name).
using CreateRuntimeFunction = BrowserRuntime* (*)(const RuntimeOptions* options,
                                                  std::string* error);
constexpr const char* kCreateRuntimeSymbol = "StationShellCreateRuntime";
// The runtime module's file name in the browser data folder.
constexpr const char* kLoaderLibraryName = "WebView2Loader64.so";
// The folder of the runtime's web-process extensions in the browser data
// folder (every module in it is loaded into each web process).
constexpr const char* kWebProcessFolderName = "webprocess";

// The address every engine reports (as the Source of its web messages and as
// its current address) for a document loaded with NavigateToString, such as
// the shell's offline page. Not a loadable address: no page can take it.
constexpr const char* kStringDocumentSource = "station-shell:offline";

}  // namespace platform
