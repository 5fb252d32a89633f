#pragma once
// One shape for every window of the shell: the main window and the child
// windows are each a form of their own stored layout plus a ShellWindow. What
// acts on "a window" (the bridge, the dialogs, printing) uses this interface
// and never asks which kind of window it has; what every window wires the
// same way (title-strip glyphs, moving and resizing, the page's focus, the
// browser policies, the injected script, recovery, handing the page's
// messages, new-window requests and dialogs on) is written here once.
#include <cstdint>
#include <memory>
#include <string>

#include "forms/TitleStrip.h"
#include "platform/browser/EventArgs.h"
#include "platform/browser/WVBrowser.h"
#include "platform/toolkit/Controls.h"
#include "platform/toolkit/Forms.h"
#include "shellwindow/HangWatch.h"
#include "shellwindow/PageBoxes.h"
#include "shellwindow/RecoveryPolicy.h"
#include "shellwindow/WindowTable.h"

class ShellWindow {
 public:
  // The controls every shell window's layout has, by their stored names.
  struct Parts {
    platform::TForm& form;
    platform::TWVBrowser& browser;
    TitleStrip& strip;
  };

  // Wires the events every window handles alike; the form's own handlers
  // (creation, showing, closing, page loads) are the form's. recovery says
  // what an end of the page's web process leads to; a page that stops
  // answering is ended after HangGraceMs() and recovered the same way. The
  // window takes its number from the window table (WindowTable.h) for its
  // role and stays there until it is destroyed.
  ShellWindow(const Parts& parts, RecoveryPolicy::Plan recovery, WindowRole role);
  virtual ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  platform::TForm& Form() const { return parts_.form; }
  platform::TWVBrowser& Browser() const { return parts_.browser; }

  // 1 for the main window, a child's own number (2..30001) for a child; 0
  // for a child made when every number was used up.
  std::int32_t Number() const { return number_; }
  // How the support log names the window ("main window", "child window 3").
  virtual std::string LogName() const = 0;
  // The open window whose page opened this one; null for the main window, or
  // when that window has closed.
  virtual ShellWindow* Opener() const = 0;
  // A close of this window went ahead: it goes at the next turn of the loop
  // and its page's messages and requests are dropped.
  virtual bool Closing() const = 0;

  // --- what pages ask of a window ---
  // The page's "close": the main window asks its close query (the page's
  // iClose() and the close wait); a child closes and leaves the window table.
  virtual void CloseForPage() = 0;
  // The minimise glyph and the page's "Min": the main window takes the
  // application down, a child only itself.
  virtual void Minimise() = 0;
  // The form that owns the children this window's page opens (destroyed
  // with it); null: the application owns them.
  virtual platform::TForm* OwnerOfChildren() = 0;
  // One of the shell's dialogs for this window's page was answered: the page
  // takes the input focus back (posted, so that the dialog is gone first).
  virtual void TakeFocusAfterDialog();
  // Shows text in the window's notice line along its bottom edge; "" hides it.
  void ShowPageNotice(const std::string& text);

  // --- handlers every window has; the first group is wired here ---
  void FormResize(platform::TForm& sender);
  void FormMove(platform::TForm& sender);
  void imgMinClick(platform::TControl& sender);
  void imgMinMouseEnter(platform::TControl& sender);
  void imgMaxMouseEnter(platform::TControl& sender);
  void imgClsMouseEnter(platform::TControl& sender);
  void imgMinMouseLeave(platform::TControl& sender);
  void WVBrowser1DOMContentLoaded(platform::TWVBrowser& sender);
  void WVBrowser1ContextMenuRequested(platform::TWVBrowser& sender,
                                      platform::TCoreWebView2ContextMenuRequestedEventArgs& args);
  void WVBrowser1ServerCertificateErrorDetected(
      platform::TWVBrowser& sender,
      platform::TCoreWebView2ServerCertificateErrorDetectedEventArgs& args);
  void WVBrowser1ProcessFailed(platform::TWVBrowser& sender,
                               platform::TCoreWebView2ProcessFailedEventArgs& args);
  // Every window's downloads follow one rule (Downloads.h).
  void WVBrowser1DownloadStarting(platform::TWVBrowser& sender,
                                  platform::TCoreWebView2DownloadStartingEventArgs& args);
  // Every window refuses the navigations of BrowserPolicies.h.
  void WVBrowser1NavigationStarting(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2NavigationStartingEventArgs& args);
  void WMFocusPage(platform::TMessage& msg);
  void WMShowChildModal(platform::TMessage& msg);

  // Handed on to the bridge and the dialogs (WindowServices). A new-window
  // request is always handled: the browser never opens a window of its own.
  void WVBrowser1WebMessageReceived(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2WebMessageReceivedEventArgs& args);
  void WVBrowser1PrintRequested(platform::TWVBrowser& sender,
                                platform::TCoreWebView2PrintRequestedEventArgs& args);
  void WVBrowser1NewWindowRequested(platform::TWVBrowser& sender,
                                    platform::TCoreWebView2NewWindowRequestedEventArgs& args);
  void WVBrowser1ScriptDialogOpening(platform::TWVBrowser& sender,
                                     platform::TCoreWebView2ScriptDialogOpeningEventArgs& args);

 protected:
  // Recovery's two steps: the window's own page again, behind its splash or
  // wait panel; and, once the policy gives up, the page that says so (the
  // main window's offline page, a child's error page).
  virtual void LoadOwnPageAgain() = 0;
  virtual void ShowGiveUpPage() = 0;
  // The operator chose to stay on a page about to be left: the navigation
  // that would have left it never starts (a wait panel shown for it goes).
  virtual void PageStayed() {}

  // The browser settings every window makes once its browser exists: the
  // shell's user agent, no status bar, no password or form autofill, the
  // shell's own script dialogs, developer tools only when rMenu unlocks
  // them, the print defaults.
  void PrepareBrowser();

 private:
  // The page's web process does not answer (one of the browser's repeated
  // reports): ended once the hang watch's grace period is over.
  void WatchHang();
  // The shell holds this window's page: in one of the shell's dialogs (any
  // window's: the pages share their web process) or behind a modal child.
  bool PageHeldByShell() const;
  // The page's boxes were stopped and its script still raises nothing
  // else: it never returns to its page, so that page is ended (posted: not
  // inside the browser's dialog event) and recovered as a hung one.
  void EndDialogLoop(std::uint64_t document);

  Parts parts_;
  const std::int32_t number_;
  RecoveryPolicy recovery_;
  HangWatch hangWatch_;
  // The desk's account of the boxes pages cause, shared by every window.
  PageBoxes& boxes_;
  // Modal children shown over this window now; shared with the handler that
  // shows one, which may outlive the window (it can close during the loop).
  std::shared_ptr<int> modalChildren_ = std::make_shared<int>(0);
};
