#pragma once
// The print jobs of one view's page. A job renders the page as it stood when
// its turn came: a snapshot of it (see PrintSnapshot.h), with its big fonts
// cut to its characters (see PrintFonts.h) on a worker thread, laid out in a
// print view of its own web process; the page's own view renders it when no
// snapshot could be taken. Everything but the fonts' worker runs on the
// user-interface thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/PrintJobs.h"
#include "platform/gtk/runtime/PrintFonts.h"

namespace platform::webkit {

class WebKitEngine;
class WebKitRuntime;

class PrintRenderer {
 public:
  // page: the view printed; engine: its engine, whose virtual hosts the print
  // views are served from. Both outlive the renderer.
  PrintRenderer(WebKitRuntime& runtime, WebKitWebView* page, WebKitEngine& engine);
  // Waits for a worker still cutting fonts; jobs still queued or rendering
  // end with nothing made, and their completions are dropped.
  ~PrintRenderer();
  PrintRenderer(const PrintRenderer&) = delete;
  PrintRenderer& operator=(const PrintRenderer&) = delete;

  // Queues a job (see SilentPrint.h); done runs once, later, from the loop,
  // unless the renderer has gone by then.
  void Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done);

 private:
  struct SnapshotRequest;
  struct PrintViewLoading;

  void Render(const TCoreWebView2PrintSettings& settings, PaperMm paper,
              std::function<void(const std::string&)> done);
  void OnSnapshot(std::shared_ptr<SnapshotRequest> request, std::string html,
                  std::vector<std::string> families);
  void RenderSnapshot(const std::string& html, std::optional<PrintFonts> fonts,
                      const TCoreWebView2PrintSettings& settings, PaperMm paper,
                      std::function<void(const std::string&)> done);
  static void OnPrintViewLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void JoinFontsWorker();

  WebKitRuntime& runtime_;
  WebKitWebView* page_;
  WebKitEngine& engine_;
  std::thread fontsWorker_;                 // one job renders at a time, so one worker
  std::vector<WebKitWebView*> printViews_;  // serve the engine's hosts while they render
  // Cleared when the renderer goes, so that late callbacks find none.
  std::shared_ptr<PrintRenderer*> self_;
};

}  // namespace platform::webkit
