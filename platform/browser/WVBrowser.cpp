// The browser component: keeps the settings until the engine exists, hands
// operations to the engine and dispatches its events to the handlers.
#include "platform/browser/WVBrowser.h"

#include "platform/browser/WVLoader.h"
#include "platform/system/Log.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform {

void TWVWindowParent::FitToHost() {
  if (Browser) Browser->FitToHost();
}

TWVBrowser::TWVBrowser() = default;

// The host is left alone: it may be gone already when the form's members
// are destroyed in the other order.
TWVBrowser::~TWVBrowser() = default;

bool TWVBrowser::CreateBrowserIn(TWVWindowParent& host) {
  if (engine_) return false;  // one engine per component
  if (!GlobalWebView2Loader || !GlobalWebView2Loader->RuntimeReady()) return false;
  TForm* form = host.Form();
  if (!form || !form->Realized()) return false;
  engine_ =
      GlobalWebView2Loader->Runtime()->CreateBrowser(Backend().NativeHandle(host), *this, Options);
  if (!engine_) return false;
  host_ = &host;
  host.Browser = this;
  engine_->ApplySettings(settings_);
  return true;
}

template <class Handler, class... Args>
void TWVBrowser::Raise(const Handler& handler, Args&... args) {
  SafeCall([&] {
    if (handler) handler(*this, args...);
  });
}

bool TWVBrowser::Navigate(const std::string& uri) {
  if (!created_) return false;
  DocumentChanged();
  engine_->Navigate(uri);
  return true;
}

bool TWVBrowser::NavigateToString(const std::string& html) {
  if (!created_) return false;
  DocumentChanged();
  engine_->NavigateToString(html);
  return true;
}

// Scripts held while the page is gone, within Options' limits.
bool TWVBrowser::ExecuteScript(const std::string& script) {
  if (!created_) return false;
  if (pageGone_) {
    if (heldScripts_.size() < Options.mostHeldScripts && heldBytes_ <= Options.mostHeldBytes &&
        script.size() <= Options.mostHeldBytes - heldBytes_) {
      heldScripts_.push_back(script);
      heldBytes_ += script.size();
    } else if (!holdFull_) {
      holdFull_ = true;  // one line for the lot
      LogEvent(LogLevel::Warning, "script-dropped", "too many held while the page is gone");
    }
    return true;
  }
  engine_->ExecuteScript(script);
  return true;
}

bool TWVBrowser::ExecuteScriptInDocument(std::uint64_t document, const std::string& script) {
  if (!created_ || document != document_) return false;
  return ExecuteScript(script);
}

void TWVBrowser::ReleaseHeldScripts(const std::string& source) {
  std::vector<std::string> held;
  held.swap(heldScripts_);
  heldBytes_ = 0;
  holdFull_ = false;
  if (held.empty()) return;
  if (!Options.heldMayRunIn || !Options.heldMayRunIn(endedSource_, source)) {
    LogEvent(LogLevel::Warning, "script-dropped",
             std::to_string(held.size()) +
                 " held for a page whose process ended; the page now loaded is another's");
    return;
  }
  for (const std::string& script : held) ExecuteScript(script);
}

bool TWVBrowser::ExecuteScriptWithResult(const std::string& script) {
  return ExecuteScript(script);  // the result is never used
}

bool TWVBrowser::ClearBrowsingData(std::uint32_t kinds) {
  return WithEngine([&](BrowserEngine& e) { e.ClearBrowsingData(kinds); });
}

bool TWVBrowser::SetVirtualHostNameToFolderMapping(const std::string& host,
                                                   const std::string& folder,
                                                   COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) {
  return WithEngine(
      [&](BrowserEngine& e) { e.SetVirtualHostNameToFolderMapping(host, folder, access); });
}

bool TWVBrowser::Print(PrintCompletedHandler done) {
  if (!created_) return false;
  engine_->Print(printSettings_, [done = std::move(done)](COREWEBVIEW2_PRINT_STATUS status) {
    SafeCall([&done, status] {
      if (done) done(status);
    });
  });
  return true;
}

bool TWVBrowser::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  return WithEngine([&](BrowserEngine& e) { e.MoveFocus(reason); });
}

void TWVBrowser::NotifyParentWindowPositionChanged() {
  WithEngine([](BrowserEngine& e) { e.NotifyParentWindowPositionChanged(); });
}

void TWVBrowser::FitToHost() {
  WithEngine([](BrowserEngine& e) { e.FitToHost(); });
}

bool TWVBrowser::TerminateRenderProcess() {
  return WithEngine([](BrowserEngine& e) { e.TerminateRenderProcess(); });
}

void TWVBrowser::EngineCreated() {
  created_ = true;
  FitToHost();
  Raise(OnAfterCreated);
}

void TWVBrowser::EngineNavigationStarting(TCoreWebView2NavigationStartingEventArgs& args) {
  Raise(OnNavigationStarting, args);
  if (!args.Cancel) DocumentChanged();  // the page is on its way out
}

void TWVBrowser::EngineNavigationCompleted(TCoreWebView2NavigationCompletedEventArgs& args) {
  Raise(OnNavigationCompleted, args);
}

void TWVBrowser::EngineDOMContentLoaded(const std::string& source) {
  const bool released = pageGone_;
  pageGone_ = false;
  documentSource_ = source;
  Raise(OnDOMContentLoaded);
  // The scripts held while the page was gone, after the handler's own (the
  // injected page script first).
  if (released) ReleaseHeldScripts(source);
}

void TWVBrowser::EngineWebMessageReceived(TCoreWebView2WebMessageReceivedEventArgs& args) {
  Raise(OnWebMessageReceived, args);
}

void TWVBrowser::EnginePrintRequested(TCoreWebView2PrintRequestedEventArgs& args) {
  Raise(OnPrintRequested, args);
}

void TWVBrowser::EngineNewWindowRequested(TCoreWebView2NewWindowRequestedEventArgs& args) {
  Raise(OnNewWindowRequested, args);
}

void TWVBrowser::EngineScriptDialogOpening(TCoreWebView2ScriptDialogOpeningEventArgs& args) {
  Raise(OnScriptDialogOpening, args);
}

void TWVBrowser::EngineAcceleratorKeyPressed(TCoreWebView2AcceleratorKeyPressedEventArgs& args) {
  Raise(OnAcceleratorKeyPressed, args);
}

void TWVBrowser::EngineContextMenuRequested(TCoreWebView2ContextMenuRequestedEventArgs& args) {
  Raise(OnContextMenuRequested, args);
}

void TWVBrowser::EngineServerCertificateErrorDetected(
    TCoreWebView2ServerCertificateErrorDetectedEventArgs& args) {
  Raise(OnServerCertificateErrorDetected, args);
}

void TWVBrowser::EngineProcessFailed(TCoreWebView2ProcessFailedEventArgs& args) {
  // Only the page's own render process takes the page with it (a frame's or
  // a helper's process does not).
  if (args.ProcessFailedKind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
    // A second end before a document loaded keeps the first one's origin.
    if (!pageGone_) endedSource_ = documentSource_;
    pageGone_ = true;
    DocumentChanged();
  }
  Raise(OnProcessFailed, args);
}

// Without a handler nothing is downloaded: the browser's default would save
// any page's file without a word.
void TWVBrowser::EngineDownloadStarting(TCoreWebView2DownloadStartingEventArgs& args) {
  args.Cancel = true;
  if (!OnDownloadStarting) return;
  args.Cancel = false;
  SafeCall([this, &args] { OnDownloadStarting(*this, args); });
}

}  // namespace platform
