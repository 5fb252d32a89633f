// The page's window.print(), as the shell's print event. The web-process
// extension replaces window.print (see webprocess/WindowPrint.h): the top
// document's call sends the page's snapshot and then the request, and returns
// at once; a frame's is raised as a frame's (FromFrame), which the shell
// never prints. WebKit's own print (a document that reached it another way)
// shows no dialog and is raised as a frame's too: its signal does not say
// which frame asked.
#include "platform/gtk/runtime/WebKitCompat.h"
#include "platform/gtk/runtime/WebKitEngine.h"

namespace platform::webkit {

void WebKitEngine::RaisePrintRequested(const std::string& source) {
  Guarded("print request", [&] {
    TCoreWebView2PrintRequestedEventArgs args;
    args.Source = source;
    auto alive = self_;
    events_.EnginePrintRequested(args);
    // The snapshot that came with the request is for the Print of its
    // handler, and for nothing later.
    if (*alive) (*alive)->postedSnapshot_.reset();
  });
}

void WebKitEngine::RaiseFramePrint() {
  if (framePrintLogged_) return;
  framePrintLogged_ = true;
  Guarded("frame print request", [&] {
    TCoreWebView2PrintRequestedEventArgs args;
    args.Source = CurrentModelUri();
    args.FromFrame = true;
    events_.EnginePrintRequested(args);
  });
}

gboolean WebKitEngine::OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  // Every frame's print is replaced (see webprocess/WindowPrint.h): one that
  // reached WebKit's own came from a document the shell cannot name, and the
  // top page is never printed on its word.
  static_cast<WebKitEngine*>(self)->RaiseFramePrint();
  return TRUE;  // no dialog; the page goes on
}

}  // namespace platform::webkit
