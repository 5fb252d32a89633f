#pragma once
// The downloads of one view as WebView2 reports them: WebKit's
// WebKitDownload becomes a DownloadStarting event with a download operation
// whose progress and end follow. The shell decides where a file goes, or
// that it goes nowhere; WebKit then writes it under a part name of this
// runner's in that folder, and the runner moves it to its name when it is
// complete, never over another file. Which document started a download is
// read from the view's response decisions (a frame's own load, and the
// frames of the page) since WebKit's download does not say.
// Depends on webkit2gtk-4.1; everything on the user-interface thread.
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/BrowserRuntime.h"

namespace platform::webkit {

class DownloadRunner {
 public:
  // Connects to the view's signals; events: the view's engine's.
  DownloadRunner(WebKitWebView* view, BrowserEngineEvents& events);
  // Downloads still running are cancelled and their part files removed;
  // their handlers hear nothing more (the window that had them is going).
  ~DownloadRunner();
  DownloadRunner(const DownloadRunner&) = delete;
  DownloadRunner& operator=(const DownloadRunner&) = delete;

  // The web context's "download-started": hands the download to the runner
  // of its view; one of no view of the shell's pages (a print view, the
  // context's own) is cancelled.
  static void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download,
                                gpointer unused);

 private:
  class Operation;
  struct Response {
    std::string uri;
    bool mainFrame = false;
  };

  void AttachHandlers();
  void Started(WebKitDownload* download);
  // The operation has ended and told its handler: it goes.
  void Forget(Operation* operation);
  // Fills what the event says beyond WebView2's: the page, the frame.
  void DescribeOrigin(const std::string& responseUri, TCoreWebView2DownloadStartingEventArgs& args);

  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  WebKitWebView* view_;
  BrowserEngineEvents& events_;
  std::deque<Response> responses_;      // the latest documents' responses, newest last
  std::vector<std::string> frameUris_;  // the frames' documents since the page's commit
  bool framesOverflow_ = false;         // more frames than kept: counted as foreign
  std::vector<std::unique_ptr<Operation>> operations_;
};

}  // namespace platform::webkit
