#pragma once
// The headless backend: windows and browsers in memory, on a virtual clock.
// It records what the shell asks of it, and tests fire window and browser
// events with the Simulate... calls. Deterministic: nothing happens unless a
// test runs the loop (RunPending, AdvanceTime) or a modal loop is entered.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/WVBrowser.h"
#include "platform/toolkit/Forms.h"
#include "platform/toolkit/WindowSystem.h"

namespace platform::headless {

class HeadlessBrowserEngine;

struct ShowWindowCall {
  std::string form;  // the form's Name
  TWindowState state;
};

class HeadlessBackend : public WindowSystem {
 public:
  static HeadlessBackend& Instance();
  // Forgets every record and pending task, and restores the defaults below.
  void Reset();

  // --- settings a test may change ---
  TRect workArea{0, 0, 1920, 1040};
  bool speechAvailable = true;   // CreateOleObject("SAPI.SpVoice") succeeds
  bool runtimeAvailable = true;  // OpenBrowserRuntime succeeds when the file exists
  // false: requests to maximise are recorded and then ignored, as on a
  // display whose window manager does not maximise (or that has none).
  bool windowManagerMaximizes = true;
  // Called inside a modal loop with the modal form; the test answers it
  // (clicks, closes). When it leaves the form open with no ModalResult, the
  // loop runs pending tasks and then ends it with mrCancel, so a test never hangs.
  std::function<void(TForm&)> onModal;
  // Called while a message box is up, with its text (after it is recorded in
  // messageBoxes); the box closes when it returns.
  std::function<void(const std::string&)> onMessageBox;
  // Where traces of message boxes and loop events go (the headless program
  // prints them; tests leave it null).
  std::ostream* trace = nullptr;
  // When the loop is idle with no task or timer left: the headless program
  // waits here (for its standard input to close); tests leave it null, and
  // RunLoop then returns.
  std::function<void()> onIdle;

  // --- records ---
  std::vector<std::string> messageBoxes;
  std::vector<int> sleeps;
  std::vector<ShowWindowCall> windowStates;  // every state change asked of the window manager
  std::vector<std::string> moveDrags;        // forms the user was let move
  std::vector<std::string> spokenTexts;      // texts the speech voice said (not the empty one)
  std::vector<std::string> focusedControls;  // names of controls given the focus
  int applicationMinimized = 0;              // TApplication::Minimize calls
  std::vector<std::string> presentedForms;   // forms raised and focused at a request
  std::string applicationTitle;
  std::vector<HeadlessBrowserEngine*> engines;  // live engines, in creation order

  // --- the clock and the loop ---
  std::int64_t Now() const { return now_; }
  // Runs posted tasks until none is left (timers do not fire).
  void RunPending();
  // Moves the clock forward, firing due timers in order and running the
  // tasks they post.
  void AdvanceTime(int milliseconds);
  bool HasTimers() const { return !timers_.empty(); }
  // Runs the watches whose descriptors can be read now (or whose peer has
  // gone), without waiting; answers how many ran.
  int RunReadyWatches();
  std::size_t WatchCount() const { return watches_.size(); }

  // --- the user ---
  // A dialog key pressed in form, delivered as the desktop does: the focused
  // control first (a plain Enter on a focused button presses that button),
  // then the form (TForm::DialogKey). Answers whether a button was pressed.
  bool SimulateKey(TForm& form, TDialogKey key, TShiftState shift = 0);
  // The user brings a minimised window back (its task-bar entry): it takes
  // back the state it had before it went down.
  void SimulateRestore(TForm& form);

  // --- WindowSystem ---
  void RealizeForm(TForm& form) override;
  void DestroyForm(TForm& form) override;
  void FormChanged(TForm& form) override;
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void SetWindowState(TForm& form, TWindowState state) override;
  void BeginMoveDrag(TForm& form) override;
  void BringToFront(TForm& form) override;
  void FocusControl(TControl& control) override;
  void* NativeHandle(TControl& control) override;
  // Carried out at a later turn of the loop, as a window manager does it
  // when it gets to it: until then the form keeps its state.
  void IconifyForm(TForm& form) override;
  void DeiconifyForm(TForm& form) override;
  // Restored at once (a later turn for the family, as for DeiconifyForm).
  void PresentForm(TForm& form) override;
  void ApplicationMinimized() override;
  TRect WorkArea() override { return workArea; }
  void SetApplicationTitle(const std::string& title) override;
  void MessageBox(const std::string& text, const std::string& caption) override;
  void RunLoop() override;
  void QuitLoop() override;
  void RunModalLoop(TForm& form) override;
  void ProcessMessages() override;
  void Post(std::function<void()> task) override;
  TimerId StartTimer(int milliseconds, std::function<void()> callback) override;
  void StopTimer(TimerId id) override;
  // Run by RunReadyWatches, never by the loop on its own.
  WatchId WatchReadable(int fd, std::function<bool()> callback) override;
  void StopWatch(WatchId id) override;
  void Sleep(int milliseconds) override;
  std::int64_t TickCount() override { return now_; }  // the virtual clock
  std::unique_ptr<IAutomationObject> CreateOleObject(const std::string& progId) override;
  std::unique_ptr<BrowserRuntime> OpenBrowserRuntime(const std::string& modulePath,
                                                     const RuntimeOptions& options,
                                                     std::string& error) override;

 private:
  // A minimised form takes back the state it had; nothing for one that is up.
  void Restore(TForm& form);

  struct Timer {
    std::int64_t due;
    TimerId id;
    std::function<void()> callback;
  };
  std::vector<std::function<void()>> tasks_;
  std::vector<Timer> timers_;
  TimerId nextTimer_ = 1;
  std::map<WatchId, std::pair<int, std::function<bool()>>> watches_;  // id -> fd, callback
  WatchId nextWatch_ = 1;
  std::int64_t now_ = 0;
  bool quit_ = false;
  std::map<THandle, TWindowState> stateBeforeMinimized_;  // what a restore gives back
  std::map<THandle, std::string> focused_;                // each form's focused control
};

// A download as a test drives it: the shell's handlers see it as the
// backend's operation; the test fires its progress and its end.
class HeadlessDownload : public TCoreWebView2DownloadOperation {
 public:
  ~HeadlessDownload() override { *alive_ = false; }
  int cancels = 0;  // Cancel calls
  // INTERRUPTED (USER_CANCELED) follows at the next turn of the loop, once.
  void Cancel() override;
  void SimulateBytesReceived(std::int64_t bytes);
  // The end: State, InterruptReason and (when given) ResultFilePath, then OnStateChanged.
  void SimulateEnd(
      COREWEBVIEW2_DOWNLOAD_STATE state,
      COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE,
      const std::string& resultFilePath = {});

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// What a test reads back of one browser, and the events it can fire.
class HeadlessBrowserEngine : public BrowserEngine {
 public:
  explicit HeadlessBrowserEngine(BrowserEngineEvents& events);
  ~HeadlessBrowserEngine() override;

  // --- records ---
  TCoreWebView2Settings settings;
  std::vector<std::string> navigations;    // Navigate addresses, in order
  std::vector<std::string> htmlDocuments;  // NavigateToString texts, in order
  std::vector<std::string> scripts;        // ExecuteScript texts, in order
  std::vector<std::uint32_t> clearedData;  // ClearBrowsingData kinds, in order
  std::vector<std::string> hostMappings;   // "host=folder:access"
  std::vector<TCoreWebView2PrintSettings> printJobs;
  std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON> focusMoves;
  int parentMovedNotifications = 0;
  int fitToHostCalls = 0;
  int terminations = 0;             // TerminateRenderProcess calls
  int navigationAnswerLimitMs = 0;  // BrowserOptions' limit it was created with
  // Every operation in order, as "Navigate <uri>", "ExecuteScript <text>",
  // "ApplySettings", "ClearBrowsingData <kinds>", "SetVirtualHostNameToFolderMapping ...",
  // "Print", "MoveFocus", "FitToHost", "NotifyParentWindowPositionChanged",
  // "TerminateRenderProcess".
  std::vector<std::string> operations;

  // The outcome the next print jobs report, and whether they report by
  // themselves at the next turn of the loop (RunPending), as a real job
  // reports later (nothing once the engine has gone); false: the job waits
  // for CompletePrint, as a job the print system holds. Such a job still
  // reports when its engine goes first (printOutcome, at the next turn), so
  // that tests see the shell take an answer for a window that has closed.
  COREWEBVIEW2_PRINT_STATUS printOutcome = COREWEBVIEW2_PRINT_STATUS_SUCCEEDED;
  bool completePrintsAtOnce = true;
  void CompletePrint(COREWEBVIEW2_PRINT_STATUS status);  // the oldest waiting job

  // --- events, fired at once (as the browser raises them) ---
  void SimulateNavigationStarting(const std::string& uri);
  void SimulateNavigationCompleted(
      bool success, COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  // source: the loaded document's address (the last navigation when empty).
  void SimulateDOMContentLoaded(const std::string& source = {});
  // json: the posted value's JSON text; source: the posting document's address
  // (the last navigation when empty).
  void SimulateWebMessage(const std::string& json, const std::string& source = {});
  // The page calls window.print(); source as for SimulateWebMessage.
  void SimulatePrintRequested(const std::string& source = {}, bool fromFrame = false);
  // Something dropped onto the view where the page does not take it, asked at
  // the drop (see TCoreWebView2NavigationStartingEventArgs::IsDrop).
  TCoreWebView2NavigationStartingEventArgs SimulateDropNavigation(const std::string& uri);
  TCoreWebView2NewWindowRequestedEventArgs SimulateNewWindowRequested(const std::string& uri);
  TCoreWebView2ScriptDialogOpeningEventArgs SimulateScriptDialog(
      COREWEBVIEW2_SCRIPT_DIALOG_KIND kind, const std::string& message,
      const std::string& resultText = {});
  TCoreWebView2AcceleratorKeyPressedEventArgs SimulateAcceleratorKey(
      COREWEBVIEW2_KEY_EVENT_KIND kind, unsigned virtualKey);
  // Answers how many of the items stay in the menu.
  unsigned SimulateContextMenu(unsigned itemCount);
  TCoreWebView2ServerCertificateErrorDetectedEventArgs SimulateCertificateError(
      const std::string& uri);
  // The view's web process ends (crash, kill, memory limit): its page is gone.
  void SimulateProcessFailed(
      COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
      COREWEBVIEW2_PROCESS_FAILED_KIND kind =
          COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // The view's web process does not answer: one report, as the engine
  // raises it every few seconds while that lasts.
  void SimulateProcessUnresponsive();
  // The page starts download (which must outlive its end): args as the
  // engine fills them (PageUri: the current address when empty); answers
  // them as the handler left them.
  TCoreWebView2DownloadStartingEventArgs SimulateDownloadStarting(
      HeadlessDownload& download, TCoreWebView2DownloadStartingEventArgs args = {});
  // The address the engine shows (last navigation).
  std::string CurrentUri() const;

  // --- BrowserEngine ---
  void ApplySettings(const TCoreWebView2Settings& settings) override;
  void Navigate(const std::string& uri) override;
  void NavigateToString(const std::string& html) override;
  void ExecuteScript(const std::string& script) override;
  void ClearBrowsingData(std::uint32_t kinds) override;
  void SetVirtualHostNameToFolderMapping(const std::string& host, const std::string& folder,
                                         COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND access) override;
  void Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done) override;
  void MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  void NotifyParentWindowPositionChanged() override;
  void FitToHost() override;
  // Raises the end of the process at once, as WebKit does.
  void TerminateRenderProcess() override;

 private:
  BrowserEngineEvents& events_;
  std::vector<PrintCompletedHandler> waitingPrints_;
  std::string currentUri_;
  // Tells tasks posted by this engine whether it still lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The engine behind a browser component (the browser must be created).
HeadlessBrowserEngine& EngineOf(TWVBrowser& browser);

}  // namespace platform::headless
