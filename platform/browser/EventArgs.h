#pragma once
// Event arguments of the browser component, shaped after WebView2's: the
// handlers read and write the same members. Texts are UTF-8.
#include <memory>
#include <string>

#include "platform/browser/WebView2Types.h"

namespace platform {

struct TCoreWebView2NavigationStartingEventArgs {
  std::string Uri;
  bool IsUserInitiated = false;
  bool IsRedirected = false;
  // Not WebView2's: the browser's own navigation to something dropped onto
  // the view (a file, a link) that the page did not take. A backend that
  // cannot tell leaves it false.
  bool IsDrop = false;
  bool Cancel = false;  // set by the handler
};

struct TCoreWebView2NavigationCompletedEventArgs {
  bool IsSuccess = false;
  COREWEBVIEW2_WEB_ERROR_STATUS WebErrorStatus = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  int HttpStatusCode = 0;
};

struct TCoreWebView2WebMessageReceivedEventArgs {
  std::string WebMessageAsJson;  // JSON text of the posted value
  std::string Source;            // address of the document that posted it
};

// The page asked to be printed (window.print()). Not WebView2's, which shows
// its own print dialog for it: the shell prints instead, and the page waits
// for nothing.
struct TCoreWebView2PrintRequestedEventArgs {
  std::string Source;  // address of the document that asked
};

struct TCoreWebView2NewWindowRequestedEventArgs {
  std::string Uri;
  bool IsUserInitiated = false;
  bool Handled = false;  // set by the handler: the browser opens no window of its own
};

struct TCoreWebView2ScriptDialogOpeningEventArgs {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND Kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  std::string Uri;
  std::string Message;
  std::string DefaultText;
  std::string ResultText;  // read and written by the handler
  // Answers the dialog as accepted (OK); without it the dialog is refused.
  void Accept() { Accepted = true; }
  bool Accepted = false;
};

struct TCoreWebView2AcceleratorKeyPressedEventArgs {
  COREWEBVIEW2_KEY_EVENT_KIND KeyEventKind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  unsigned VirtualKey = 0;  // Windows virtual-key code
  bool Handled = false;     // set by the handler: the browser takes no action on it
};

// The items of a context menu as the browser built it (ICoreWebView2ContextMenuItemCollection).
class TCoreWebView2ContextMenuItemCollection {
 public:
  virtual ~TCoreWebView2ContextMenuItemCollection() = default;
  virtual unsigned Count() const = 0;
  virtual void RemoveValueAtIndex(unsigned index) = 0;
};

struct TCoreWebView2ContextMenuRequestedEventArgs {
  TCoreWebView2ContextMenuItemCollection* MenuItems = nullptr;  // owned by the backend
  bool Handled = false;
};

// A process of the browser ended or hangs. The page of a render process
// that exited is gone: the view shows nothing live until it navigates again.
struct TCoreWebView2ProcessFailedEventArgs {
  COREWEBVIEW2_PROCESS_FAILED_KIND ProcessFailedKind =
      COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  COREWEBVIEW2_PROCESS_FAILED_REASON Reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
  int ExitCode = 0;
  std::string ProcessDescription;
};

struct TCoreWebView2ServerCertificateErrorDetectedEventArgs {
  std::string RequestUri;
  COREWEBVIEW2_WEB_ERROR_STATUS ErrorStatus = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION Action =
      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};

}  // namespace platform
