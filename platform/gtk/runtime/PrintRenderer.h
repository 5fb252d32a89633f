#pragma once
// The print jobs of one view's page. A job renders the page as it stood when
// it asked: a snapshot taken then (see PrintSnapshot.h), with its big fonts
// cut to its characters (see PrintFonts.h) on a worker thread when its turn
// comes, laid out in a print view of its own web process that loads nothing
// from the network (see PrintViewFilter.h) and goes nowhere else. No snapshot, no print: the page's
// own view, printed later, would show whatever it shows by then. Everything but the fonts' worker
// runs on the user-interface thread.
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
  // end with nothing made, and their completions are dropped.
  ~PrintRenderer();
  PrintRenderer(const PrintRenderer&) = delete;
  PrintRenderer& operator=(const PrintRenderer&) = delete;

  // Queues a job (see SilentPrint.h) of snapshot, the page as it stood when
  // it asked, or (without one) of a snapshot taken now; done runs once,
  // later, from the loop, unless the renderer has gone by then. A snapshot
  // left out for its size is answered with the failure, and never queued.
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
