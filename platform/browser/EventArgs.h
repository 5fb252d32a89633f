#pragma once
// Event arguments of the browser component, shaped after WebView2's: the
// handlers read and write the same members. Texts are UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/WebView2Types.h"

namespace platform {

struct TCoreWebView2NavigationStartingEventArgs {
  std::string Uri;
  bool IsUserInitiated = false;
  bool IsRedirected = false;
  // Not WebView2's: something dropped onto the view (a file, a link, a text)
  // where the page does not take it, which the browser would load (a
  // javascript: address would run in the page). Raised at the drop, before
  // any of it is loaded or run; Uri is empty when the backend cannot say what
  // it would load. A backend that cannot tell leaves it false.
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
  // Not in WebView2: a frame asked, not the top document (Source is still the
  // top document's): nothing is to be printed.
  bool FromFrame = false;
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

// One download (ICoreWebView2DownloadOperation), owned by the backend from
// DownloadStarting until its state has left IN_PROGRESS and OnStateChanged
// has returned; the handlers run on the user-interface thread.
class TCoreWebView2DownloadOperation {
 public:
  virtual ~TCoreWebView2DownloadOperation() = default;
  std::string Uri;                 // the file's address (blob: and data: too)
  std::string ContentDisposition;  // the response's header, if it had one
  std::string MimeType;
  std::int64_t TotalBytesToReceive = -1;  // -1: unknown
  std::int64_t BytesReceived = 0;
  // Where the file is once COMPLETED: the path asked for, or "name (2).ext"
  // beside it when that name was taken meanwhile; a file is never replaced.
  std::string ResultFilePath;
  COREWEBVIEW2_DOWNLOAD_STATE State = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON InterruptReason =
      COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  // Stops it: INTERRUPTED (USER_CANCELED) follows, from the loop, and what
  // was written is removed. Nothing once it has ended.
  virtual void Cancel() = 0;
  std::function<void(TCoreWebView2DownloadOperation&)> OnBytesReceivedChanged;
  std::function<void(TCoreWebView2DownloadOperation&)> OnStateChanged;  // once, at the end
};

struct TCoreWebView2DownloadStartingEventArgs {
  TCoreWebView2DownloadOperation* DownloadOperation = nullptr;  // owned by the backend
  // Set by the handler: nothing is written, and no state change follows.
  bool Cancel = false;
  bool Handled = false;  // kept for the shape: the backends show no download window
  // The file to write. Left empty, the download is cancelled: a backend never
  // saves into a folder of its own choice.
  std::string ResultFilePath;
  // Not in WebView2, whose event does not say which document started it:
  std::string SuggestedFileName;  // as the server or the page named it, unchecked
  std::string PageUri;            // the address of the view's page (its top document)
  // For a frame's own load that turned into this download: the frame's
  // address (the file would have been its document). Empty when the page or
  // one of its frames started it (a link, <a download>, the top document's load).
  std::string FrameUri;
  // The addresses every frame of the page has loaded since the page did.
  std::vector<std::string> FrameUris;
  // How the document that started the download stands to the file's address,
  // as the engine tells the file's server (Fetch's Sec-Fetch-Site, which no
  // page can set): "same-origin", "same-site", "cross-site", or "none" (the
  // shell's own navigation). Empty when the engine did not say.
  std::string StartedBy;
};

}  // namespace platform
