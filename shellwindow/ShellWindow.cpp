#include "shellwindow/ShellWindow.h"

#include "platform/system/Log.h"
#include "platform/toolkit/WindowSystem.h"
#include "settings/Settings.h"
#include "shellwindow/AnswerLimit.h"
#include "shellwindow/BrowserPolicies.h"
#include "shellwindow/Downloads.h"
#include "shellwindow/HeldAnswers.h"
#include "shellwindow/PageScripts.h"
#include "shellwindow/TitleBar.h"
#include "shellwindow/WindowMessages.h"
#include "shellwindow/WindowServices.h"
#include "shellwindow/WindowTable.h"

using namespace platform;

namespace {
// Script dialogs of any window now being answered by the shell's dialog.
int scriptDialogsOpen = 0;
}  // namespace

ShellWindow::ShellWindow(const Parts& parts, RecoveryPolicy::Plan recovery, WindowRole role)
    : parts_(parts),
      number_(WindowTable::Enter(*this, role)),
      recovery_(recovery),
      hangWatch_(HangWatch::Plan{HangGraceMs()}),
      boxes_(DeskBoxes()) {
  TForm& form = parts_.form;
  form.OnResize = [this](TForm& f) { FormResize(f); };
  form.OnMove = [this](TForm& f) { FormMove(f); };

  TitleStrip& strip = parts_.strip;
  for (TImage* glyph : {&strip.imgMin, &strip.imgMax, &strip.imgMax2, &strip.imgCls}) {
    glyph->OnClick = [this](TControl& c) { imgMinClick(c); };
    glyph->OnMouseLeave = [this](TControl& c) { imgMinMouseLeave(c); };
  }
  strip.imgMin.OnMouseEnter = [this](TControl& c) { imgMinMouseEnter(c); };
  strip.imgMax.OnMouseEnter = [this](TControl& c) { imgMaxMouseEnter(c); };
  strip.imgMax2.OnMouseEnter = [this](TControl& c) { imgMaxMouseEnter(c); };
  strip.imgCls.OnMouseEnter = [this](TControl& c) { imgClsMouseEnter(c); };

  TWVBrowser& browser = parts_.browser;
  browser.Options.navigationAnswerLimitMs = NavigationAnswerLimitMs();
  HeldAnswerPolicy{}.ApplyTo(browser.Options, [](std::string_view a, std::string_view b) {
    return Services().sameOrigin != nullptr && Services().sameOrigin(a, b);
  });
  browser.OnDOMContentLoaded = [this](TWVBrowser& b) { WVBrowser1DOMContentLoaded(b); };
  browser.OnContextMenuRequested = [this](TWVBrowser& b, auto& a) {
    WVBrowser1ContextMenuRequested(b, a);
  };
  browser.OnServerCertificateErrorDetected = [this](TWVBrowser& b, auto& a) {
    WVBrowser1ServerCertificateErrorDetected(b, a);
  };
  browser.OnProcessFailed = [this](TWVBrowser& b, auto& a) { WVBrowser1ProcessFailed(b, a); };
  browser.OnDownloadStarting = [this](TWVBrowser& b, auto& a) { WVBrowser1DownloadStarting(b, a); };
  browser.OnWebMessageReceived = [this](TWVBrowser& b, auto& a) {
    WVBrowser1WebMessageReceived(b, a);
  };
  browser.OnPrintRequested = [this](TWVBrowser& b, auto& a) { WVBrowser1PrintRequested(b, a); };
  browser.OnNavigationStarting = [this](TWVBrowser& b, auto& a) {
    WVBrowser1NavigationStarting(b, a);
  };
  browser.OnNewWindowRequested = [this](TWVBrowser& b, auto& a) {
    WVBrowser1NewWindowRequested(b, a);
  };
  browser.OnScriptDialogOpening = [this](TWVBrowser& b, auto& a) {
    WVBrowser1ScriptDialogOpening(b, a);
  };

  form.SetMessageHandler(WM_FOCUSPAGE, [this](TMessage& m) { WMFocusPage(m); });
  form.SetMessageHandler(WM_SHOWCHILDMODAL, [this](TMessage& m) { WMShowChildModal(m); });
}

ShellWindow::~ShellWindow() { WindowTable::Forget(*this); }

void ShellWindow::TakeFocusAfterDialog() {
  PostMessage(Form().Handle(), WM_FOCUSPAGE, static_cast<std::uintptr_t>(Number()), 0);
}

void ShellWindow::ShowPageNotice(const std::string& text) {
  TPanel& line = parts_.strip.plNotice;
  line.Caption = text;
  line.Visible = !text.empty();
}

void ShellWindow::PrepareBrowser() {
  TWVBrowser& browser = parts_.browser;
  browser.SetIsStatusBarEnabled(false);
  browser.SetIsPasswordAutosaveEnabled(false);
  browser.SetIsGeneralAutofillEnabled(false);
  // WebView2 raises ScriptDialogOpening only with its default dialogs off, so the dialog handler
  // below depends on this line.
  browser.SetAreDefaultScriptDialogsEnabled(false);  // the shell's own dialogs answer them
  // Every window's, a child's too: a locked desk gives no page the tools.
  browser.SetAreDevToolsEnabled(RMenuEnabled(Settings().sys));
  PreparePrintSettings(browser);
}

// --- form and title strip ---

void ShellWindow::FormResize(TForm&) {
  ToggleMaxButtons(parts_.strip, Form().WindowState() == TWindowState::wsMaximized);
}

// WebView2 does not notice by itself that its parent window moved, and would place its popups by
// the old position.
void ShellWindow::FormMove(TForm&) { Browser().NotifyParentWindowPositionChanged(); }

void ShellWindow::imgMinClick(TControl& sender) {
  // Minimise is virtual, so the same click takes down the application or just a child, as the
  // window's kind decides.
  ClickGlyph(Form(), sender, [this] { Minimise(); });
}

void ShellWindow::imgMinMouseEnter(TControl& sender) { ShowGlyphHover(sender); }
void ShellWindow::imgMaxMouseEnter(TControl& sender) { ShowGlyphHover(sender); }
void ShellWindow::imgClsMouseEnter(TControl& sender) { ShowGlyphHover(sender); }
void ShellWindow::imgMinMouseLeave(TControl& sender) { HideGlyphHover(sender); }

// --- browser ---

void ShellWindow::WVBrowser1DOMContentLoaded(TWVBrowser&) {
  Browser().ExecuteScript(kInjectedPageScript);
  // A page of an origin whose boxes are not stopped has no notice line.
  if (!boxes_.Stopped(Browser().DocumentSource())) ShowPageNotice({});
}

void ShellWindow::WVBrowser1ContextMenuRequested(TWVBrowser&,
                                                 TCoreWebView2ContextMenuRequestedEventArgs& args) {
  ApplyContextMenuPolicy(args);
}

void ShellWindow::WVBrowser1ServerCertificateErrorDetected(
    TWVBrowser&, TCoreWebView2ServerCertificateErrorDetectedEventArgs& args) {
  ApplyCertificateErrorPolicy(args);
}

// The page's web process ended and took the page with it: the window never
// stays on its last picture. It loads its own page again, until its recovery
// policy gives up and it shows the page that says so.
void ShellWindow::WVBrowser1ProcessFailed(TWVBrowser&, TCoreWebView2ProcessFailedEventArgs& args) {
  // An unresponsive process is still alive, so it goes to the hang watch and does not count as an
  // end for the recovery policy.
  if (args.ProcessFailedKind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    WatchHang();
    return;
  }
  // The other kinds, such as a failed GPU process, do not mean that the page itself is gone, so
  // they cause no reload.
  if (args.ProcessFailedKind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return;
  // The reports so far were about the process that has gone; without this the next one could
  // inherit its period and be ended too early.
  hangWatch_.Forget();
  // This call also records the end, so it must run once per end. With the policy's default plan,
  // the first two ends within 60 s reload and the third gives up.
  const RecoveryPolicy::Step step = recovery_.ProcessEnded();
  LogEvent(LogLevel::Warning, "web-process-ended",
           LogName() + ", reason " + std::to_string(static_cast<int>(args.Reason)) + ", " +
               recovery_.WordsFor(step));
  if (step == RecoveryPolicy::Step::kGiveUp) {
    ShowGiveUpPage();
  } else {
    LoadOwnPageAgain();
  }
}

// A page whose script never returns freezes its window for good (its process
// lives, so nothing else recovers it). Once it has not answered for the
// grace period its process is ended, and the end is recovered as any other.
void ShellWindow::WatchHang() {
  const std::int64_t now = Backend().TickCount();
  // Read before Reported, which stops the period when it answers kEnd; WaitedMs would then give 0
  // for the log.
  const std::int64_t waited = hangWatch_.WaitedMs(now);
  switch (hangWatch_.Reported(now, PageHeldByShell())) {
    case HangWatch::Verdict::kHeld:
    case HangWatch::Verdict::kWaiting:
      return;
    case HangWatch::Verdict::kNotResponding:
      LogEvent(LogLevel::Warning, "web-process-not-responding", LogName());
      return;
    case HangWatch::Verdict::kEnd:
      // Rounded to the nearest second: 10400 ms is logged as 10 s, 10600 ms as 11 s.
      LogEvent(LogLevel::Warning, "web-process-not-responding",
               LogName() + ", ended after " + std::to_string((waited + 500) / 1000) + " s");
      // The process's end comes back through WVBrowser1ProcessFailed, which does the recovery, so
      // nothing is reloaded here.
      Browser().TerminateRenderProcess();
      return;
  }
}

bool ShellWindow::PageHeldByShell() const { return scriptDialogsOpen > 0 || *modalChildren_ > 0; }

void ShellWindow::WVBrowser1WebMessageReceived(TWVBrowser&,
                                               TCoreWebView2WebMessageReceivedEventArgs& args) {
  // With no service registered the message is dropped.
  if (const auto handle = Services().pageMessage) handle(args, *this);
}

void ShellWindow::WVBrowser1PrintRequested(TWVBrowser&,
                                           TCoreWebView2PrintRequestedEventArgs& args) {
  if (const auto handle = Services().printRequest) handle(args, *this);
}

void ShellWindow::WVBrowser1NavigationStarting(TWVBrowser&,
                                               TCoreWebView2NavigationStartingEventArgs& args) {
  ApplyNavigationPolicy(args, LogName());
}

void ShellWindow::WVBrowser1NewWindowRequested(TWVBrowser&,
                                               TCoreWebView2NewWindowRequestedEventArgs& args) {
  // Set before the service is looked up, so that the browser opens no window of its own even when
  // there is none.
  args.Handled = true;
  if (const auto handle = Services().newWindowRequest) handle(args, *this);
}

void ShellWindow::WVBrowser1ScriptDialogOpening(TWVBrowser&,
                                                TCoreWebView2ScriptDialogOpeningEventArgs& args) {
  const auto handle = Services().scriptDialog;
  if (!handle) return;
  const std::uint64_t document = Browser().DocumentId();
  // The page's address as the engine has it now: a frame's dialog is its page's.
  const std::string page = args.Uri;
  const DialogStorm::Verdict verdict = boxes_.Opening(LogName(), page);
  const bool leaving = args.Kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD;
  switch (verdict) {
    case DialogStorm::Verdict::kStorm:
    case DialogStorm::Verdict::kRefuse:
      // Unanswered: alert returns, confirm is false, prompt null; a stopped
      // page cannot hold the operator on it, so it is left.
      if (leaving) args.Accept();
      return;
    case DialogStorm::Verdict::kEndPage:
      EndDialogLoop(document);
      return;
    case DialogStorm::Verdict::kShow:
    case DialogStorm::Verdict::kOfferStop:
      break;
  }
  PageBoxes& boxes = boxes_;
  const std::string logName = LogName();
  const THandle form = Form().Handle();
  ScriptDialogOutcome outcome = ScriptDialogOutcome::kNotShown;
  {
    // The page waits for the answer: it is not hung meanwhile.
    struct Open {
      Open() { ++scriptDialogsOpen; }
      ~Open() { --scriptDialogsOpen; }
    } open;
    outcome = handle(args, *this, verdict == DialogStorm::Verdict::kOfferStop);
  }
  // A leave question that could not show (the one dialog is up for another
  // window) never holds the operator silently: the page is left, as asked.
  if (leaving && outcome == ScriptDialogOutcome::kNotShown) args.Accept();
  // The window may have closed while its dialog showed: nothing of it is used.
  boxes.Closed(page, outcome != ScriptDialogOutcome::kNotShown);
  if (outcome == ScriptDialogOutcome::kStopped) boxes.StopByOperator(logName, page);
  if (leaving && !args.Accepted && FindForm(form) != nullptr) PageStayed();
}

void ShellWindow::EndDialogLoop(std::uint64_t document) {
  LogEvent(LogLevel::Warning, "script-dialogs-looping", LogName() + ", its page is ended");
  // The task carries the window's number instead of its pointer, because the window may be gone
  // when it runs. It then checks that the window is not closing and still shows the same document,
  // so a page loaded in between keeps its process.
  Backend().Post([number = Number(), document] {
    ShellWindow* window = WindowByNumber(number);
    if (window && !window->Closing() && window->Browser().DocumentId() == document) {
      window->Browser().TerminateRenderProcess();
    }
  });
}

void ShellWindow::WVBrowser1DownloadStarting(TWVBrowser&,
                                             TCoreWebView2DownloadStartingEventArgs& args) {
  HandleDownloadStarting(args, LogName());
}

// --- window messages ---

void ShellWindow::WMFocusPage(TMessage&) {
  Browser().MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

// The page behind a modal child is not hung while the child is up.
void ShellWindow::WMShowChildModal(TMessage& msg) {
  // This copy keeps the counter alive if the window is destroyed while its child is up; the code
  // after the call uses it and not the member.
  const std::shared_ptr<int> shown = modalChildren_;
  ++*shown;
  struct Done {
    // A reference is enough: done is declared after shown, so it is destroyed first and the
    // counter still exists.
    const std::shared_ptr<int>& shown;
    ~Done() { --*shown; }
  } done{shown};
  ShowChildModal(msg);
}
