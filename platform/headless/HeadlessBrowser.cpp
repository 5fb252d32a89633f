// The headless browser runtime and engine: records every operation and lets
// tests raise the events a real page would.
#include <stdexcept>

#include "platform/headless/Headless.h"

namespace platform::headless {

namespace {

// Answers as a runtime that is always usable, so creating a browser never has to wait. The options
// given at construction are only kept; an engine gets its settings from CreateBrowser.
class HeadlessRuntime : public BrowserRuntime {
 public:
  explicit HeadlessRuntime(RuntimeOptions options) : options_(std::move(options)) {}
  bool Ready() const override { return true; }
  std::string ErrorText() const override { return {}; }
  // The unnamed window argument is ignored, since nothing is drawn. Of the browser options only
  // the navigation answer limit reaches the engine. The engine keeps a reference to events, so
  // that object must outlive it.
  std::unique_ptr<BrowserEngine> CreateBrowser(void*, BrowserEngineEvents& events,
                                               const BrowserOptions& options) override {
    auto engine = std::make_unique<HeadlessBrowserEngine>(events);
    engine->navigationAnswerLimitMs = options.navigationAnswerLimitMs;
    return engine;
  }

 private:
  RuntimeOptions options_;
};

// Holds a number in place of real menu items: a removal lowers the count and does not record which
// item went.
class HeadlessMenuItems : public TCoreWebView2ContextMenuItemCollection {
 public:
  explicit HeadlessMenuItems(unsigned count) : count_(count) {}
  unsigned Count() const override { return count_; }
  void RemoveValueAtIndex(unsigned index) override {
    // An index past the end is ignored, which also keeps the unsigned count from wrapping below
    // zero. With 3 items, removing index 2 leaves 2, and removing index 2 again changes nothing.
    if (index < count_) --count_;
  }

 private:
  unsigned count_;
};

}  // namespace

std::unique_ptr<BrowserRuntime> CreateHeadlessRuntime(const RuntimeOptions& options) {
  return std::make_unique<HeadlessRuntime>(options);
}

HeadlessBrowserEngine::HeadlessBrowserEngine(BrowserEngineEvents& events) : events_(events) {
  // The backend's list holds a plain pointer, so the destructor must take it out again.
  HeadlessBackend::Instance().engines.push_back(this);
  // As a real engine, it reports itself ready later, from the loop.
  HeadlessBackend::Instance().Post([this, alive = alive_] {
    // The job may run after the engine is gone. Its copy of alive_ refers to the flag the
    // destructor clears, so it is tested before any member is touched.
    if (*alive) events_.EngineCreated();
  });
}

// Clears the flag first, so that jobs already posted leave this object alone, then hands on the
// waiting prints and leaves the backend's list.
HeadlessBrowserEngine::~HeadlessBrowserEngine() {
  *alive_ = false;
  // The jobs held for CompletePrint are the print system's: it reports them
  // later, window or not.
  for (PrintCompletedHandler& done : waitingPrints_) {
    // The handler is moved into the job and the status copied, so the job needs nothing of the
    // engine and, unlike the one in Print, has no flag to test.
    HeadlessBackend::Instance().Post([done = std::move(done), status = printOutcome] {
      if (done) done(status);
    });
  }
  auto& engines = HeadlessBackend::Instance().engines;
  std::erase(engines, this);
}

void HeadlessBrowserEngine::ApplySettings(const TCoreWebView2Settings& newSettings) {
  settings = newSettings;
  operations.push_back("ApplySettings");
}

// Takes the new address at once and raises no event; a test plays the page's part with
// SimulateNavigationStarting and SimulateNavigationCompleted.
void HeadlessBrowserEngine::Navigate(const std::string& uri) {
  navigations.push_back(uri);
  currentUri_ = uri;
  operations.push_back("Navigate " + uri);
}

void HeadlessBrowserEngine::NavigateToString(const std::string& html) {
  htmlDocuments.push_back(html);
  currentUri_ = kStringDocumentSource;  // the address of a document given as text
  operations.push_back("NavigateToString");
}

void HeadlessBrowserEngine::ExecuteScript(const std::string& script) {
  scripts.push_back(script);
  operations.push_back("ExecuteScript " + script);
}

void HeadlessBrowserEngine::ClearBrowsingData(std::uint32_t kinds) {
  clearedData.push_back(kinds);
  // The kinds are written as a decimal number: 5 is recorded as "ClearBrowsingData 5".
  operations.push_back("ClearBrowsingData " + std::to_string(kinds));
}

void HeadlessBrowserEngine::SetVirtualHostNameToFolderMapping(
    const std::string& host, const std::string& folder,
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) {
  // Host "app.test", folder "/srv/www" and an access value of 1 give "app.test=/srv/www:1".
  std::string mapping = host + "=" + folder + ":" + std::to_string(access);
  hostMappings.push_back(mapping);
  operations.push_back("SetVirtualHostNameToFolderMapping " + mapping);
}

void HeadlessBrowserEngine::Print(const TCoreWebView2PrintSettings& printSettings,
                                  PrintCompletedHandler done) {
  printJobs.push_back(printSettings);
  operations.push_back("Print");
  // A held job waits for CompletePrint or for the destructor, whichever comes first.
  if (!completePrintsAtOnce) {
    waitingPrints_.push_back(std::move(done));
    return;
  }
  // The outcome is copied now, so changing printOutcome later does not affect this job. It reports
  // from the loop, after Print has returned, and not at all if the engine is destroyed before
  // then.
  HeadlessBackend::Instance().Post([done = std::move(done), status = printOutcome, alive = alive_] {
    if (*alive && done) done(status);
  });
}

// Finishes the oldest held job, in the order of the Print calls, and runs its handler before
// returning. With none held it does nothing.
void HeadlessBrowserEngine::CompletePrint(COREWEBVIEW2_PRINT_STATUS status) {
  if (waitingPrints_.empty()) return;
  auto done = std::move(waitingPrints_.front());
  // The entry leaves the list before the handler runs, so a handler that calls Print or
  // CompletePrint again finds the list in order.
  waitingPrints_.erase(waitingPrints_.begin());
  if (done) done(status);
}

void HeadlessBrowserEngine::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  focusMoves.push_back(reason);
  operations.push_back("MoveFocus");
}

void HeadlessBrowserEngine::NotifyParentWindowPositionChanged() {
  ++parentMovedNotifications;
  operations.push_back("NotifyParentWindowPositionChanged");
}

void HeadlessBrowserEngine::FitToHost() {
  ++fitToHostCalls;
  operations.push_back("FitToHost");
}

void HeadlessBrowserEngine::TerminateRenderProcess() {
  ++terminations;
  operations.push_back("TerminateRenderProcess");
  // The failure event is raised inside this call, so the handler has already run when the caller
  // gets control back.
  SimulateProcessFailed(COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED);
}

void HeadlessBrowserEngine::SimulateNavigationStarting(const std::string& uri) {
  TCoreWebView2NavigationStartingEventArgs args;
  args.Uri = uri;
  events_.EngineNavigationStarting(args);
  // The handler may set Cancel in args, which it gets by reference. A cancelled navigation leaves
  // the old address, so later events with no source of their own still name the old page.
  if (!args.Cancel) currentUri_ = uri;
}

void HeadlessBrowserEngine::SimulateNavigationCompleted(bool success,
                                                        COREWEBVIEW2_WEB_ERROR_STATUS status) {
  TCoreWebView2NavigationCompletedEventArgs args;
  args.IsSuccess = success;
  args.WebErrorStatus = status;
  // A failed navigation carries 0, as no HTTP answer came. The current address is not changed
  // here, whatever the result.
  args.HttpStatusCode = success ? 200 : 0;
  events_.EngineNavigationCompleted(args);
}

void HeadlessBrowserEngine::SimulateDOMContentLoaded(const std::string& source) {
  // An empty source stands for the current page; a test passes another to raise the event for a
  // different document.
  events_.EngineDOMContentLoaded(source.empty() ? currentUri_ : source);
}

void HeadlessBrowserEngine::SimulateWebMessage(const std::string& json, const std::string& source) {
  TCoreWebView2WebMessageReceivedEventArgs args;
  args.WebMessageAsJson = json;
  args.Source = source.empty() ? currentUri_ : source;
  events_.EngineWebMessageReceived(args);
}

void HeadlessBrowserEngine::SimulatePrintRequested(const std::string& source, bool fromFrame) {
  TCoreWebView2PrintRequestedEventArgs args;
  args.Source = source.empty() ? currentUri_ : source;
  args.FromFrame = fromFrame;
  events_.EnginePrintRequested(args);
}

// Works as SimulateNavigationStarting does, but marks the navigation as a drop and returns args,
// so that a test can read what the handler decided.
TCoreWebView2NavigationStartingEventArgs HeadlessBrowserEngine::SimulateDropNavigation(
    const std::string& uri) {
  TCoreWebView2NavigationStartingEventArgs args;
  args.Uri = uri;
  args.IsDrop = true;
  events_.EngineNavigationStarting(args);
  if (!args.Cancel) currentUri_ = uri;
  return args;
}

TCoreWebView2NewWindowRequestedEventArgs HeadlessBrowserEngine::SimulateNewWindowRequested(
    const std::string& uri) {
  TCoreWebView2NewWindowRequestedEventArgs args;
  args.Uri = uri;
  events_.EngineNewWindowRequested(args);
  return args;
}

TCoreWebView2ScriptDialogOpeningEventArgs HeadlessBrowserEngine::SimulateScriptDialog(
    COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& message,
    const std::string& resultText) {
  TCoreWebView2ScriptDialogOpeningEventArgs args;
  args.Kind = kind;
  args.Uri = currentUri_;
  args.Message = message;
  args.DefaultText = resultText;
  // The result starts out equal to the default text, so a handler that leaves it alone returns the
  // text the test gave.
  args.ResultText = resultText;
  events_.EngineScriptDialogOpening(args);
  return args;
}

TCoreWebView2AcceleratorKeyPressedEventArgs HeadlessBrowserEngine::SimulateAcceleratorKey(
    COREWEBVIEW2_KEY_EVENT_KIND kind, unsigned virtualKey) {
  TCoreWebView2AcceleratorKeyPressedEventArgs args;
  args.KeyEventKind = kind;
  args.VirtualKey = virtualKey;
  events_.EngineAcceleratorKeyPressed(args);
  return args;
}

// Returns how many items the handler left: with 5 items and two valid removals, 3.
unsigned HeadlessBrowserEngine::SimulateContextMenu(unsigned itemCount) {
  HeadlessMenuItems items(itemCount);
  TCoreWebView2ContextMenuRequestedEventArgs args;
  // The list lives on this stack frame, so the pointer is good only until this call returns; a
  // handler must not keep it.
  args.MenuItems = &items;
  events_.EngineContextMenuRequested(args);
  return items.Count();
}

TCoreWebView2ServerCertificateErrorDetectedEventArgs
HeadlessBrowserEngine::SimulateCertificateError(const std::string& uri) {
  TCoreWebView2ServerCertificateErrorDetectedEventArgs args;
  args.RequestUri = uri;
  events_.EngineServerCertificateErrorDetected(args);
  return args;
}

void HeadlessBrowserEngine::SimulateProcessFailed(COREWEBVIEW2_PROCESS_FAILED_REASON reason,
                                                  COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  TCoreWebView2ProcessFailedEventArgs args;
  args.ProcessFailedKind = kind;
  args.Reason = reason;
  events_.EngineProcessFailed(args);
}

void HeadlessBrowserEngine::SimulateProcessUnresponsive() {
  SimulateProcessFailed(COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE,
                        COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
}

std::string HeadlessBrowserEngine::CurrentUri() const { return currentUri_; }

// Gives tests the engine behind a browser. A null engine and one of another type both end in the
// exception, because dynamic_cast yields null for each.
HeadlessBrowserEngine& EngineOf(TWVBrowser& browser) {
  auto* engine = dynamic_cast<HeadlessBrowserEngine*>(browser.Engine());
  if (!engine) throw std::logic_error("the browser has no headless engine yet");
  return *engine;
}

}  // namespace platform::headless

namespace platform::headless {

// Counts every call, but ends the download later, from the loop, so the caller still sees it in
// progress when this returns.
void HeadlessDownload::Cancel() {
  ++cancels;
  // Only the first call can post the job, so repeated calls cannot report the end twice.
  if (State != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS || cancels > 1) return;
  HeadlessBackend::Instance().Post([this, alive = alive_] {
    // The state is tested again because the download may end between the call and the job. If a
    // test completes it in that gap, it stays completed.
    if (*alive && State == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
      SimulateEnd(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    }
  });
}

void HeadlessDownload::SimulateBytesReceived(std::int64_t bytes) {
  // The value is the new total, not an amount to add: calls with 100 and then 250 leave 250.
  BytesReceived = bytes;
  if (OnBytesReceivedChanged) SafeCall([this] { OnBytesReceivedChanged(*this); });
}

void HeadlessDownload::SimulateEnd(COREWEBVIEW2_DOWNLOAD_STATE state,
                                   COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason,
                                   const std::string& resultFilePath) {
  // The fields are set before the handler runs, so it reads the final state, reason and path. An
  // empty path keeps the one the download already had.
  State = state;
  InterruptReason = reason;
  if (!resultFilePath.empty()) ResultFilePath = resultFilePath;
  if (OnStateChanged) SafeCall([this] { OnStateChanged(*this); });
}

// A test may fill in args beforehand; the operation is always replaced, and the page address only
// when empty. The returned args still point to download, which must outlive their use.
TCoreWebView2DownloadStartingEventArgs HeadlessBrowserEngine::SimulateDownloadStarting(
    HeadlessDownload& download, TCoreWebView2DownloadStartingEventArgs args) {
  args.DownloadOperation = &download;
  if (args.PageUri.empty()) args.PageUri = currentUri_;
  operations.push_back("DownloadStarting " + download.Uri);
  events_.EngineDownloadStarting(args);
  // The handler's chosen path reaches the download only if it was not cancelled; an empty path
  // leaves the download's own.
  if (!args.Cancel && !args.ResultFilePath.empty()) download.ResultFilePath = args.ResultFilePath;
  return args;
}

}  // namespace platform::headless
