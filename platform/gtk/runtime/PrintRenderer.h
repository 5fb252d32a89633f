#pragma once
// The print jobs of one view's page. A print goes one way, each fact with
// one owner:
//   1. bridge/Printing.cpp sets the page's print settings (the one place they
//      are set) and asks TWVBrowser::Print, which hands them to the engine.
//   2. The web process took the snapshot inside the page's postMessage (see
//      PrintSnapshot.h); the engine hands that one snapshot to Print here
//      (or, for WebKit's own print signal, one is taken now).
//   3. Print makes the job, which holds the snapshot alone; its resources are
//      read from the page's document at once (see PageResources.h) and filled
//      in (see PrintResources.h).
//   4. The runtime's print queue (SilentPrinter, see SilentPrint.h) calls the
//      job's render when its turn comes: fonts are cut (see PrintFonts.h), a
//      print view lays the snapshot out off the network (see
//      PrintViewFilter.h) and RenderPdf writes the PDF.
//   5. The queue hands the PDF to CUPS, follows the job at the printer and
//      runs done once, from the loop; the bridge answers the page that asked
//      if it is still there.
// A job renders the page as it stood when it asked. No snapshot, no print:
// the page's own view, printed later, would show whatever it shows by then.
// Everything but the fonts' worker runs on the user-interface thread.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/PrintJobs.h"
#include "platform/gtk/runtime/PageResources.h"
#include "platform/gtk/runtime/PrintFonts.h"
#include "platform/gtk/runtime/PrintSnapshot.h"

namespace platform::webkit {

class WebKitEngine;
class WebKitRuntime;

class PrintRenderer {
 public:
  // page: the view printed; engine: its engine, whose virtual hosts the print
  // views are served from. Both outlive the renderer.
  PrintRenderer(WebKitRuntime& runtime, WebKitWebView* page, WebKitEngine& engine);
  // Waits for a worker still cutting fonts; jobs still queued or rendering
  // end with nothing made (their pages hear the failure, if still there).
  ~PrintRenderer();
  PrintRenderer(const PrintRenderer&) = delete;
  PrintRenderer& operator=(const PrintRenderer&) = delete;

  // Queues a job (see SilentPrint.h) of snapshot, the page as it stood when
  // it asked, or (without one) of a snapshot taken now; done runs once,
  // later, from the loop, also when the renderer has gone by then (the job
  // then made nothing). A snapshot left out for its size is answered with
  // the failure, and never queued; so is one the page's web process refused
  // for the prints it already has waiting.
  void Print(const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done,
             std::optional<PrintSnapshot> snapshot);

 private:
  struct Job;

  void TakeSnapshot(const std::shared_ptr<Job>& job);
  // The job's snapshot has come: its resources are read from the page, then
  // the job is ready for its turn.
  void Taken(const std::shared_ptr<Job>& job, PrintSnapshot snapshot);
  void Render(const std::shared_ptr<Job>& job);
  void CutFonts(const std::shared_ptr<Job>& job);
  void MakePrintView(const std::shared_ptr<Job>& job, std::optional<PrintFonts> fonts);
  // Gone with the print: its view, window, web process and fonts.
  void TearDown(const std::shared_ptr<Job>& job);
  static void TearDownView(Job& job);
  static void OnPrintViewLoaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static void OnPrintViewEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data);
  static gboolean OnPrintViewPolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer data);
  void JoinFontsWorker();

  WebKitRuntime& runtime_;
  WebKitWebView* page_;
  WebKitEngine& engine_;
  PageResources resources_;  // what the page loaded, for the snapshots' resources
  std::thread fontsWorker_;  // one job renders at a time, so one worker
  // The jobs with a print view, which serves the engine's hosts while it renders.
  std::vector<std::shared_ptr<Job>> viewJobs_;
  // Cleared when the renderer goes, so that late callbacks find none.
  std::shared_ptr<PrintRenderer*> self_;
};

}  // namespace platform::webkit
