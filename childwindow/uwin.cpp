#include "childwindow/uwin.h"

#include <string>

#include "childwindow/ErrorPage.h"
#include "platform/system/Log.h"
#include "protect/mnulr.h"
#include "settings/Settings.h"
#include "shellwindow/BrowserPolicies.h"
#include "shellwindow/TitleBar.h"
#include "shellwindow/WindowTable.h"

using namespace platform;

namespace {

// A child gives up as the main window does: a page that ends its process as
// it loads would reload for ever, and take the main page (which shares its
// web process) down each time.
constexpr RecoveryPolicy::Plan kChildRecovery{3, 60 * 1000, "page loaded again", "error page"};

}  // namespace

TFWIN::TFWIN(TForm* owner)
    : TFWINLayout(owner),
      ShellWindow(Parts{*this, WVBrowser1, strip}, kChildRecovery, WindowRole::kChild) {
  OnShow = [this](TForm& f) { FormShow(f); };
  OnClose = [this](TForm& f, TCloseAction& action) { FormClose(f, action); };
  WVBrowser1.OnAfterCreated = [this](TWVBrowser& b) { WVBrowser1AfterCreated(b); };
  WVBrowser1.OnNavigationCompleted = [this](TWVBrowser& b, auto& a) {
    WVBrowser1NavigationCompleted(b, a);
  };
}

TFWIN::~TFWIN() = default;

std::string TFWIN::LogName() const { return "child window " + std::to_string(Number()); }

ShellWindow* TFWIN::Opener() const {
  return WindowByNumber(OpenerNumber <= kMainWindowNumber ? kMainWindowNumber : OpenerNumber);
}

// Freed at a later turn of the loop: still alive for the opener's callback,
// but no longer reached through its number (FormClose).
void TFWIN::CloseForPage() { Close(); }

// Minimise hides this window only, not the application.
void TFWIN::Minimise() { SetWindowState(TWindowState::wsMinimized); }

void TFWIN::FormShow(TForm&) {
  WVBrowser1.CreateBrowserIn(WVWindowParent1);
  ConstraintsMaxHeight = WorkArea().Height;
  ToggleMaxButtons(strip, false);
}

void TFWIN::FormClose(TForm&, TCloseAction& action) {
  action = TCloseAction::caFree;
  // However the window closes (page, glyph, window manager), its number no
  // longer reaches it.
  closing_ = true;
}

void TFWIN::WVBrowser1AfterCreated(TWVBrowser&) {
  WVBrowser1.FitToHost();
  WVBrowser1.SetUserAgent(kShellUserAgent);
  // A decoding error leaves here: the window loads nothing and keeps its wait panel.
  NavigateToOwnPage();
  PrepareBrowser();
}

void TFWIN::NavigateToOwnPage() {
  WithDecodedAddress(
      [this](const std::string& address) {
        std::string target = address + PagePath;
        const WipeOnExit wipeTarget(target);
        WVBrowser1.Navigate(target);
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
  LogNavigationFailure(LogName(), args);
  WVBrowser1.NavigateToString(BuildChildErrorPage(args.WebErrorStatus, args.HttpStatusCode,
                                                  Settings().titlebar.BgColorText));
}

// The window keeps its number, its opener and, when modal, its modal loop.
void TFWIN::LoadOwnPageAgain() {
  Panel1.Visible = true;
  NavigateToOwnPage();
}

void TFWIN::ShowGiveUpPage() {
  Panel1.Visible = false;
  WVBrowser1.NavigateToString(BuildChildErrorPage(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0,
                                                  Settings().titlebar.BgColorText));
}
