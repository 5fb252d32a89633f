// The page's window.print(), as the shell's print event. The web-process
// extension replaces window.print (see webprocess/WindowPrint.h): the page's
// call sends the page's snapshot and then the request, and returns at once.
// WebKit's own print (a page that reached it another way) still shows no
// dialog: its signal is answered at once, and the print starts from the
// loop, once the page's web process, which waits for that answer, goes on.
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

gboolean WebKitEngine::OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  auto* engine = static_cast<WebKitEngine*>(self);
  std::weak_ptr<WebKitEngine*> weak = engine->self_;
  const std::string source = engine->CurrentModelUri();
  RunLater([weak, source] {
    auto alive = weak.lock();
    if (!alive || !*alive) return;
    // No snapshot came: the print takes one now.
    (*alive)->postedSnapshot_.reset();
    (*alive)->RaisePrintRequested(source);
  });
  return TRUE;  // no dialog; the page goes on
}

}  // namespace platform::webkit
