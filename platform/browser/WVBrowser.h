#pragma once
// TWVBrowser: one browser of the shell, with WebView2's operations, settings
// and events. Until the engine exists, settings are kept and applied when it
// is created; operations then do nothing and answer false.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/EventArgs.h"
#include "platform/browser/WVWindowParent.h"

namespace platform {

class TWVBrowser : private BrowserEngineEvents {
 public:
  TWVBrowser();
  ~TWVBrowser() override;
  TWVBrowser(const TWVBrowser&) = delete;
  TWVBrowser& operator=(const TWVBrowser&) = delete;

  // Kept for the shape of the WebView2 component: set by the layouts, read by no backend.
  std::string TargetCompatibleBrowserVersion;
  bool AllowSingleSignOnUsingOSPrimaryAccount = false;
  int Tag = 0;
  // The shell's own choices for this browser (not WebView2's): set before
  // CreateBrowserIn.
  BrowserOptions Options;

  // Creates the browser inside host with the shared environment of the
  // process-wide loader; OnAfterCreated follows when it is ready. False when
  // the environment is not ready or the host is not realised.
  bool CreateBrowserIn(TWVWindowParent& host);
  bool Initialized() const { return created_; }

  // ICoreWebView2Settings.
  void SetUserAgent(const std::string& v) { Set(&TCoreWebView2Settings::UserAgent, v); }
  void SetIsStatusBarEnabled(bool v) { Set(&TCoreWebView2Settings::IsStatusBarEnabled, v); }
  void SetIsPasswordAutosaveEnabled(bool v) {
    Set(&TCoreWebView2Settings::IsPasswordAutosaveEnabled, v);
  }
  void SetIsGeneralAutofillEnabled(bool v) {
    Set(&TCoreWebView2Settings::IsGeneralAutofillEnabled, v);
  }
  void SetAreDefaultScriptDialogsEnabled(bool v) {
    Set(&TCoreWebView2Settings::AreDefaultScriptDialogsEnabled, v);
  }
  void SetAreDevToolsEnabled(bool v) { Set(&TCoreWebView2Settings::AreDevToolsEnabled, v); }
  const TCoreWebView2Settings& Settings() const { return settings_; }

  bool Navigate(const std::string& uri);
  bool NavigateToString(const std::string& html);
  // Runs script in the page. While the page's web process is gone (after
  // OnProcessFailed, until a document has loaded again) the script is held
  // and runs in the next document, after its OnDOMContentLoaded handler, if
  // that document may have it (Options.heldMayRunIn): an answer
  // for the page (a ref(...) callback) is not lost to a crash.
  bool ExecuteScript(const std::string& script);
  // Which document the page shows: a number that changes whenever that
  // document may have gone (a navigation starts, the web process ends).
  std::uint64_t DocumentId() const { return document_; }
  // The address of the last document whose DOMContentLoaded came ("" before).
  const std::string& DocumentSource() const { return documentSource_; }
  // Runs script only in the document that DocumentId() named; false, and
  // nothing runs, once that document may have gone: an answer for one page
  // never runs in another.
  bool ExecuteScriptInDocument(std::uint64_t document, const std::string& script);
  bool ExecuteScriptWithResult(const std::string& script);
  bool ClearBrowsingData(std::uint32_t kinds);
  bool SetVirtualHostNameToFolderMapping(const std::string& host, const std::string& folder,
                                         COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access);
  // This browser's print settings, used by Print.
  TCoreWebView2PrintSettings& PrintSettings() { return printSettings_; }
  // Prints the current page silently with PrintSettings; done runs later
  // with the job's outcome. False (and done never runs) without a browser.
  bool Print(PrintCompletedHandler done);
  bool MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason);
  void NotifyParentWindowPositionChanged();
  void FitToHost();
  // Ends the page's web process, as the shell does to one that stopped
  // answering; OnProcessFailed follows as for any end. WebView2 has no call
  // of its own for it (an application there ends the process by the id in
  // the environment's process list).
  bool TerminateRenderProcess();

  // Events, run on the user-interface thread. Errors escaping a handler go
  // to the application's error report.
  std::function<void(TWVBrowser&)> OnAfterCreated;
  std::function<void(TWVBrowser&, TCoreWebView2NavigationStartingEventArgs&)> OnNavigationStarting;
  std::function<void(TWVBrowser&, TCoreWebView2NavigationCompletedEventArgs&)>
      OnNavigationCompleted;
  std::function<void(TWVBrowser&)> OnDOMContentLoaded;
  std::function<void(TWVBrowser&, TCoreWebView2WebMessageReceivedEventArgs&)> OnWebMessageReceived;
  std::function<void(TWVBrowser&, TCoreWebView2PrintRequestedEventArgs&)> OnPrintRequested;
  std::function<void(TWVBrowser&, TCoreWebView2NewWindowRequestedEventArgs&)> OnNewWindowRequested;
  std::function<void(TWVBrowser&, TCoreWebView2ScriptDialogOpeningEventArgs&)>
      OnScriptDialogOpening;
  std::function<void(TWVBrowser&, TCoreWebView2AcceleratorKeyPressedEventArgs&)>
      OnAcceleratorKeyPressed;
  std::function<void(TWVBrowser&, TCoreWebView2ContextMenuRequestedEventArgs&)>
      OnContextMenuRequested;
  std::function<void(TWVBrowser&, TCoreWebView2ServerCertificateErrorDetectedEventArgs&)>
      OnServerCertificateErrorDetected;
  std::function<void(TWVBrowser&, TCoreWebView2ProcessFailedEventArgs&)> OnProcessFailed;
  std::function<void(TWVBrowser&, TCoreWebView2DownloadStartingEventArgs&)> OnDownloadStarting;

  // The engine behind the component (null before CreateBrowserIn): for
  // backends and tests.
  BrowserEngine* Engine() const { return engine_.get(); }

 private:
  void EngineCreated() override;
  void EngineNavigationStarting(TCoreWebView2NavigationStartingEventArgs& args) override;
  void EngineNavigationCompleted(TCoreWebView2NavigationCompletedEventArgs& args) override;
  void EngineDOMContentLoaded(const std::string& source) override;
  void EngineWebMessageReceived(TCoreWebView2WebMessageReceivedEventArgs& args) override;
  void EnginePrintRequested(TCoreWebView2PrintRequestedEventArgs& args) override;
  void EngineNewWindowRequested(TCoreWebView2NewWindowRequestedEventArgs& args) override;
  void EngineScriptDialogOpening(TCoreWebView2ScriptDialogOpeningEventArgs& args) override;
  void EngineAcceleratorKeyPressed(TCoreWebView2AcceleratorKeyPressedEventArgs& args) override;
  void EngineContextMenuRequested(TCoreWebView2ContextMenuRequestedEventArgs& args) override;
  void EngineServerCertificateErrorDetected(
      TCoreWebView2ServerCertificateErrorDetectedEventArgs& args) override;
  void EngineProcessFailed(TCoreWebView2ProcessFailedEventArgs& args) override;
  void EngineDownloadStarting(TCoreWebView2DownloadStartingEventArgs& args) override;
  // One setting changed: kept, and applied at once when the engine exists.
  template <class Value>
  void Set(Value TCoreWebView2Settings::*field, const Value& value) {
    settings_.*field = value;
    if (engine_) engine_->ApplySettings(settings_);
  }
  // Hands an engine event to its handler, if one is set, behind SafeCall.
  template <class Handler, class... Args>
  void Raise(const Handler& handler, Args&... args);
  // Runs call on the engine once the browser is created; false before.
  template <class Call>
  bool WithEngine(Call call) {
    if (!created_) return false;
    call(*engine_);
    return true;
  }

  std::unique_ptr<BrowserEngine> engine_;
  TWVWindowParent* host_ = nullptr;
  bool created_ = false;
  TCoreWebView2Settings settings_;
  TCoreWebView2PrintSettings printSettings_;
  void DocumentChanged() { ++document_; }
  void ReleaseHeldScripts(const std::string& source);

  bool pageGone_ = false;                 // the web process ended; no document loaded since
  std::vector<std::string> heldScripts_;  // asked for while pageGone_
  std::size_t heldBytes_ = 0;
  bool holdFull_ = false;       // some were dropped (and logged) since the page went
  std::string documentSource_;  // the address of the last document that loaded
  std::string endedSource_;     // that of the document whose process ended
  std::uint64_t document_ = 1;
};

}  // namespace platform
