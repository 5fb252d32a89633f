#include "childwindow/uwin.h"

#include <string>

#include "bridge/PageMessage.h"
#include "bridge/Printing.h"
#include "bridge/WindowMessages.h"
#include "childwindow/ErrorPage.h"
#include "dialogs/uMyDialogs.h"
#include "mainwindow/BrowserPolicies.h"
#include "mainwindow/PageScripts.h"
#include "mainwindow/TitleBar.h"
#include "mainwindow/uMain.h"
#include "platform/system/Log.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"

using namespace platform;

std::int32_t WindowCounter = 0;
TChildWindowTable ChildWindows;

TFWIN* TChildWindowTable::operator[](std::int64_t number) const {
  if (number < kFirstChildWindowNumber || number > kLastChildWindowNumber) return nullptr;
  return entries_[static_cast<std::size_t>(number)];
}

void TChildWindowTable::Enter(std::int32_t number, TFWIN& window) {
  if (number < kFirstChildWindowNumber || number > kLastChildWindowNumber) return;
  entries_[static_cast<std::size_t>(number)] = &window;
}

void TChildWindowTable::Forget(const TFWIN& window) {
  const std::int64_t number = window.Tag;
  if (number < kFirstChildWindowNumber || number > kLastChildWindowNumber) return;
  TFWIN*& entry = entries_[static_cast<std::size_t>(number)];
  if (entry == &window) entry = nullptr;
}

TFWIN::TFWIN(TForm* owner) : TFWINLayout(owner) {
  OnCreate = [this](TForm& f) { FormCreate(f); };
  OnShow = [this](TForm& f) { FormShow(f); };
  OnResize = [this](TForm& f) { FormResize(f); };
  OnClose = [this](TForm& f, TCloseAction& action) { FormClose(f, action); };
  OnMove = [this](TForm& f) { FormMove(f); };

  for (TImage* glyph : {&imgMin, &imgMax, &imgMax2, &imgCls}) {
    glyph->OnClick = [this](TControl& s) { imgMinClick(s); };
    glyph->OnMouseLeave = [this](TControl& s) { imgMinMouseLeave(s); };
  }
  imgMin.OnMouseEnter = [this](TControl& s) { imgMinMouseEnter(s); };
  imgMax.OnMouseEnter = [this](TControl& s) { imgMaxMouseEnter(s); };
  imgMax2.OnMouseEnter = [this](TControl& s) { imgMaxMouseEnter(s); };
  imgCls.OnMouseEnter = [this](TControl& s) { imgClsMouseEnter(s); };

  WVBrowser1.OnAfterCreated = [this](TWVBrowser& b) { WVBrowser1AfterCreated(b); };
  WVBrowser1.OnNavigationCompleted = [this](TWVBrowser& b, auto& a) {
    WVBrowser1NavigationCompleted(b, a);
  };
  WVBrowser1.OnDOMContentLoaded = [this](TWVBrowser& b) { WVBrowser1DOMContentLoaded(b); };
  WVBrowser1.OnWebMessageReceived = [this](TWVBrowser& b, auto& a) {
    WVBrowser1WebMessageReceived(b, a);
  };
  WVBrowser1.OnNewWindowRequested = [this](TWVBrowser& b, auto& a) {
    WVBrowser1NewWindowRequested(b, a);
  };
  WVBrowser1.OnScriptDialogOpening = [this](TWVBrowser& b, auto& a) {
    WVBrowser1ScriptDialogOpening(b, a);
  };
  WVBrowser1.OnContextMenuRequested = [this](TWVBrowser& b, auto& a) {
    WVBrowser1ContextMenuRequested(b, a);
  };
  WVBrowser1.OnServerCertificateErrorDetected = [this](TWVBrowser& b, auto& a) {
    WVBrowser1ServerCertificateErrorDetected(b, a);
  };
  WVBrowser1.OnProcessFailed = [this](TWVBrowser& b, auto& a) { WVBrowser1ProcessFailed(b, a); };

  SetMessageHandler(WM_SHOWCHILDMODAL, [](TMessage& msg) { ShowChildModal(msg); });
  SetMessageHandler(WM_FOCUSPAGE, [this](TMessage&) {
    WVBrowser1.MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  });
}

// Also when the window goes with its owner, never through its own close.
TFWIN::~TFWIN() { ChildWindows.Forget(*this); }

void TFWIN::FormCreate(TForm&) {}

void TFWIN::FormShow(TForm&) {
  WVBrowser1.CreateBrowserIn(WVWindowParent1);
  ConstraintsMaxHeight = WorkArea().Height;
  ToggleMaxButtons(plMax, plMax2, false);
}

void TFWIN::FormResize(TForm&) {
  ToggleMaxButtons(plMax, plMax2, WindowState() == TWindowState::wsMaximized);
}

void TFWIN::FormClose(TForm&, TCloseAction& action) {
  action = TCloseAction::caFree;
  closing_ = true;
  // However the window closes (page, glyph, window manager), its number no
  // longer reaches it.
  ChildWindows.Forget(*this);
}

void TFWIN::FormMove(TForm&) { WVBrowser1.NotifyParentWindowPositionChanged(); }

void TFWIN::imgMinClick(TControl& sender) {
  // Minimise hides this window only, not the application.
  ClickGlyph(*this, sender, [this] { ShowWindow(Handle(), SW_MINIMIZE); });
}

void TFWIN::imgMinMouseEnter(TControl& sender) { ShowGlyphHover(sender); }
void TFWIN::imgMaxMouseEnter(TControl& sender) { ShowGlyphHover(sender); }
void TFWIN::imgClsMouseEnter(TControl& sender) { ShowGlyphHover(sender); }
void TFWIN::imgMinMouseLeave(TControl& sender) { HideGlyphHover(sender); }

void TFWIN::WVBrowser1AfterCreated(TWVBrowser&) {
  WVBrowser1.FitToHost();
  WVBrowser1.SetUserAgent(kShellUserAgent);
  // A decoding error leaves here: the window loads nothing and keeps its wait panel.
  NavigateToOwnPage();
  WVBrowser1.SetIsStatusBarEnabled(false);
  WVBrowser1.SetAreDefaultScriptDialogsEnabled(false);  // the shell's own dialogs instead
  WVBrowser1.SetIsPasswordAutosaveEnabled(false);
  WVBrowser1.SetIsGeneralAutofillEnabled(false);
  PreparePrintSettings(WVBrowser1);
}

void TFWIN::NavigateToOwnPage() {
  WithDecodedAddress(
      [this](const std::string& address) {
        std::string target = address + PagePath;
        UseThenWipe(target, [this](const std::string& uri) { WVBrowser1.Navigate(uri); });
      },
      Settings().sys.bul, Settings().sys.bu);
}

// Successful or not, the wait panel goes. A child has no offline page and no
// retry; a page that failed shows what failed instead of a blank or the
// previous page. An aborted navigation was replaced by a newer one.
void TFWIN::WVBrowser1NavigationCompleted(TWVBrowser&,
                                          TCoreWebView2NavigationCompletedEventArgs& args) {
  Panel1.Visible = false;
  if (args.IsSuccess || args.WebErrorStatus == COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED) {
    return;
  }
  LogNavigationFailure("child window " + std::to_string(Tag), args);
  WVBrowser1.NavigateToString(BuildChildErrorPage(args.WebErrorStatus, args.HttpStatusCode,
                                                  Settings().titlebar.BgColorText));
}

// The page's web process ended and took the page with it: the window loads
// its own page again behind its wait panel. It keeps its number, its opener
// and, when modal, its modal loop.
void TFWIN::WVBrowser1ProcessFailed(TWVBrowser&, TCoreWebView2ProcessFailedEventArgs& args) {
  if (args.ProcessFailedKind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return;
  LogEvent(LogLevel::Warning, "web-process-ended",
           "child window " + std::to_string(Tag) + ", reason " +
               std::to_string(static_cast<int>(args.Reason)) + ", page loaded again");
  Panel1.Visible = true;
  NavigateToOwnPage();
}

void TFWIN::WVBrowser1DOMContentLoaded(TWVBrowser&) {
  WVBrowser1.ExecuteScript(kInjectedPageScript);
}

void TFWIN::WVBrowser1WebMessageReceived(TWVBrowser&,
                                         TCoreWebView2WebMessageReceivedEventArgs& args) {
  HandlePageMessage(args, Tag, this);
}

void TFWIN::WVBrowser1NewWindowRequested(TWVBrowser&,
                                         TCoreWebView2NewWindowRequestedEventArgs& args) {
  if (closing_) {
    args.Handled = true;  // a closing window's page opens nothing, as it sends nothing
    return;
  }
  HandleNewWindowRequest(args, this);
}

void TFWIN::WVBrowser1ScriptDialogOpening(TWVBrowser&,
                                          TCoreWebView2ScriptDialogOpeningEventArgs& args) {
  HandleScriptDialog(args, *this, false);
}

void TFWIN::WVBrowser1ContextMenuRequested(TWVBrowser&,
                                           TCoreWebView2ContextMenuRequestedEventArgs& args) {
  ApplyContextMenuPolicy(args);
}

void TFWIN::WVBrowser1ServerCertificateErrorDetected(
    TWVBrowser&, TCoreWebView2ServerCertificateErrorDetectedEventArgs& args) {
  ApplyCertificateErrorPolicy(args);
}

void ShowChildModal(TMessage& msg) {
  if (msg.WParam <= 1 || msg.WParam > static_cast<std::uintptr_t>(kLastChildWindowNumber)) return;
  if (TFWIN* child = ChildWindows[static_cast<std::int64_t>(msg.WParam)]) child->ShowModal();
}
