#pragma once
// Printing a view's page without a dialog to the user's default print
// destination: WebKit lays the page out on the destination's own paper and
// renders it to a PDF file, and CUPS takes that file as a job (see
// CupsDestinations.h). Jobs run one at a time; a Print while one is being
// made waits for it.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/PrintJobs.h"
#include "platform/browser/WebView2Types.h"
#include "platform/gtk/runtime/CupsDestinations.h"
#include "platform/gtk/runtime/PrintJobWatch.h"

namespace platform::webkit {

// Renders view's page on the paper into a new PDF file through GTK's file
// printer; done runs once, on the main thread, with the file's path, or with
// "" when nothing was made (no file is left then).
void RenderPdf(WebKitWebView* view, const TCoreWebView2PrintSettings& settings, PaperMm paper,
               std::function<void(const std::string&)> done);

// The print queue of the runtime: CUPS destinations, the jobs one after the
// other (see PrintQueue), and the following of each job at the printer (see
// PrintJobWatch.h). The runtime owns the one printer of the process; its jobs'
// lines end with it.
class SilentPrinter {
 public:
  SilentPrinter();
  SilentPrinter(const SilentPrinter&) = delete;
  SilentPrinter& operator=(const SilentPrinter&) = delete;

  // Queues a job; render makes its document when the job's turn comes. done
  // runs once, later, from the main loop: SUCCEEDED when CUPS accepted the job,
  // PRINTER_UNAVAILABLE without a usable default destination (none, stopped,
  // refusing jobs), OTHER_ERROR when the document could not be made or sent or
  // the job did not end within kPrintJobLimitMs. abandon runs when that limit
  // ends the job while render is making its document (see PrintQueue::Add).
  void Print(PdfRenderer render, const std::string& title,
             const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done,
             std::function<void()> abandon);
  // Answers done with OTHER_ERROR from the main loop without a job (see
  // PrintQueue::Refuse): a Print whose snapshot was over its limit.
  void Refuse(PrintRefusal why, PrintCompletedHandler done);

 private:
  CupsDestinations cups_;
  PrintJobWatch jobs_;  // declared before the queue, which hands it the jobs
  PrintQueue queue_;
};

}  // namespace platform::webkit
