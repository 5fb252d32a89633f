#include "platform/gtk/runtime/SilentPrint.h"

#include <utility>

#include "platform/gtk/runtime/WebKitCompat.h"

namespace platform::webkit {

namespace {

constexpr double kMmPerInch = 25.4;

// One job, from the request to WebKit's "finished".
struct PrintJob {
  PrintCompletedHandler done;
  COREWEBVIEW2_PRINT_STATUS status = COREWEBVIEW2_PRINT_STATUS_SUCCEEDED;
};

GtkPageSetup* PageSetupFor(const TCoreWebView2PrintSettings& settings) {
  // The paper GTK takes for the system (the locale's default paper, as the
  // printers of a site are normally set up), unless the settings give one.
  GtkPaperSize* systemPaper = gtk_paper_size_new(nullptr);
  PaperMm own{gtk_paper_size_get_width(systemPaper, GTK_UNIT_MM),
              gtk_paper_size_get_height(systemPaper, GTK_UNIT_MM)};
  PaperMm printed = PrintedPaper(settings, own);
  GtkPaperSize* paper = systemPaper;
  if (!(printed == own)) {
    paper = gtk_paper_size_new_custom("station-shell", "station-shell", printed.width,
                                      printed.height, GTK_UNIT_MM);
    gtk_paper_size_free(systemPaper);
  }
  GtkPageSetup* page = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(page, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(page, settings.MarginTop, GTK_UNIT_INCH);
  gtk_page_setup_set_bottom_margin(page, settings.MarginBottom, GTK_UNIT_INCH);
  gtk_page_setup_set_left_margin(page, settings.MarginLeft, GTK_UNIT_INCH);
  gtk_page_setup_set_right_margin(page, settings.MarginRight, GTK_UNIT_INCH);
  return page;
}

void OnFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  g_warning("printing failed: %s", error ? error->message : "");
  auto* job = static_cast<PrintJob*>(data);
  bool noPrinter = error && error->domain == WEBKIT_PRINT_ERROR &&
                   error->code == WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND;
  job->status = noPrinter ? COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE
                          : COREWEBVIEW2_PRINT_STATUS_OTHER_ERROR;
}

// "finished" follows "failed" too; it ends the job either way. WebKit may
// emit both inside webkit_print_operation_print, so the answer goes through
// the loop: never inside the caller's Print.
void OnFinished(WebKitPrintOperation* operation, gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  g_signal_handlers_disconnect_by_data(operation, data);
  RunLater([done = std::move(job->done), status = job->status] {
    Guarded("print completion", [&] {
      if (done) done(status);
    });
  });
  delete job;
  g_object_unref(operation);
}

}  // namespace

PaperMm PrintedPaper(const TCoreWebView2PrintSettings& settings, PaperMm printerPaper) {
  PaperMm paper = printerPaper;
  if (settings.PageWidth > 0) paper.width = settings.PageWidth * kMmPerInch;
  if (settings.PageHeight > 0) paper.height = settings.PageHeight * kMmPerInch;
  if (settings.Orientation == COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE) {
    std::swap(paper.width, paper.height);
  }
  return paper;
}

void PrintSilently(WebKitWebView* view, const TCoreWebView2PrintSettings& settings,
                   PrintCompletedHandler done) {
  auto* job = new PrintJob{std::move(done)};
  GtkPageSetup* page = PageSetupFor(settings);
  // No printer named: WebKit sends the job to the system's default printer
  // and fails with PRINTER_NOT_FOUND when there is none.
  GtkPrintSettings* print = gtk_print_settings_new();
  gtk_print_settings_set_paper_size(print, gtk_page_setup_get_paper_size(page));
  gtk_print_settings_set_orientation(print, GTK_PAGE_ORIENTATION_PORTRAIT);
  // Headers and footers: WebKitGTK never prints them, so that switch needs nothing.
  webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(view),
                                        settings.ShouldPrintBackgrounds);

  WebKitPrintOperation* operation = webkit_print_operation_new(view);  // unreferenced when finished
  webkit_print_operation_set_page_setup(operation, page);
  webkit_print_operation_set_print_settings(operation, print);
  g_object_unref(page);
  g_object_unref(print);
  g_signal_connect(operation, "failed", G_CALLBACK(OnFailed), job);
  g_signal_connect(operation, "finished", G_CALLBACK(OnFinished), job);
  webkit_print_operation_print(operation);
}

}  // namespace platform::webkit
