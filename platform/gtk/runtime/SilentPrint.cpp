#include "platform/gtk/runtime/SilentPrint.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/gtk/runtime/CupsDestinations.h"
#include "platform/gtk/runtime/PrintJobWatch.h"
#include "platform/gtk/runtime/WebKitCompat.h"
#include "platform/gtk/runtime/WebSandbox.h"

namespace platform::webkit {

namespace {

// One rendering, from the request to WebKit's "finished".
struct Rendering {
  std::function<void(const std::string&)> done;
  std::string path;
  bool failed = false;
};

// The shell prints only to files that CUPS then takes, so GTK needs no other
// print backend: its CUPS backend looks for printers over D-Bus, colord and
// the scheduler on every job, which costs from half a second to seconds.
void UseOnlyTheFilePrinter() {
  static bool done = false;
  if (done) return;
  done = true;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-print-backends", "file", nullptr);
  }
}

// GTK names its file printer in the user's language.
const char* FilePrinterName() { return g_dgettext("gtk30", "Print to File"); }

GtkPageSetup* PageSetupFor(const TCoreWebView2PrintSettings& settings, PaperMm paper) {
  GtkPaperSize* size = gtk_paper_size_new_custom("station-shell", "station-shell", paper.width,
                                                 paper.height, GTK_UNIT_MM);
  GtkPageSetup* page = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(page, size);
  gtk_paper_size_free(size);
  gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(page, settings.MarginTop, GTK_UNIT_INCH);
  gtk_page_setup_set_bottom_margin(page, settings.MarginBottom, GTK_UNIT_INCH);
  gtk_page_setup_set_left_margin(page, settings.MarginLeft, GTK_UNIT_INCH);
  gtk_page_setup_set_right_margin(page, settings.MarginRight, GTK_UNIT_INCH);
  return page;
}

void OnFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  g_warning("print: the page could not be rendered: %s", error ? error->message : "");
  static_cast<Rendering*>(data)->failed = true;
}

// "finished" follows "failed" too; it ends the rendering either way.
void OnFinished(WebKitPrintOperation* operation, gpointer data) {
  std::unique_ptr<Rendering> rendering(static_cast<Rendering*>(data));
  g_signal_handlers_disconnect_by_data(operation, data);
  g_object_unref(operation);
  GStatBuf written{};
  bool made =
      !rendering->failed && g_stat(rendering->path.c_str(), &written) == 0 && written.st_size > 0;
  if (!made) g_unlink(rendering->path.c_str());
  Guarded("print rendering", [&] { rendering->done(made ? rendering->path : std::string()); });
}

}  // namespace

void RenderPdf(WebKitWebView* view, const TCoreWebView2PrintSettings& settings, PaperMm paper,
               std::function<void(const std::string&)> done) {
  gchar* path = nullptr;
  GError* error = nullptr;
  int fd = g_file_open_tmp("station-shell-print-XXXXXX.pdf", &path, &error);
  if (fd < 0) {
    g_warning("print: no file for the document: %s", error ? error->message : "");
    g_clear_error(&error);
    done(std::string());
    return;
  }
  close(fd);
  auto* rendering = new Rendering{std::move(done), path};
  gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
  g_free(path);

  UseOnlyTheFilePrinter();
  GtkPrintSettings* print = gtk_print_settings_new();
  gtk_print_settings_set_printer(print, FilePrinterName());
  gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(print, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPageSetup* page = PageSetupFor(settings, paper);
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
  g_signal_connect(operation, "failed", G_CALLBACK(OnFailed), rendering);
  g_signal_connect(operation, "finished", G_CALLBACK(OnFinished), rendering);
  webkit_print_operation_print(operation);
}

namespace {

PrintCompletedHandler GuardedCompletion(PrintCompletedHandler done) {
  return [done = std::move(done)](COREWEBVIEW2_PRINT_STATUS status) {
    Guarded("print completion", [&] {
      if (done) done(status);
    });
  };
}

}  // namespace

SilentPrinter::SilentPrinter()
    : queue_(cups_, PrintQueueHooks{
                        // The print system's calls wait on the scheduler (and, for a
                        // large document, on the upload): never on the loop.
                        [](std::function<void()> work, std::function<void()> then) {
                          std::thread([work = std::move(work), then = std::move(then)]() mutable {
                            work();
                            RunLater(std::move(then));
                          }).detach();
                        },
                        [](std::function<void()> task) { RunLater(std::move(task)); },
                        [](int milliseconds, std::function<void()> task) {
                          RunAfter(milliseconds, std::move(task));
                        },
                        [](const std::string& pdfPath) { g_unlink(pdfPath.c_str()); },
                        [](const std::string& text) {
                          LogRuntimeEvent(G_LOG_LEVEL_WARNING, "print", text);
                        },
                        [this](const std::string& destination, int jobId) {
                          jobs_.Follow(jobId, destination);
                        }}) {}

void SilentPrinter::Refuse(PrintRefusal why, PrintCompletedHandler done) {
  queue_.Refuse(why, GuardedCompletion(std::move(done)));
}

void SilentPrinter::Print(PdfRenderer render, const std::string& title,
                          const TCoreWebView2PrintSettings& settings, PrintCompletedHandler done,
                          std::function<void()> abandon) {
  queue_.Add(settings, title.empty() ? "station-shell" : title, std::move(render),
             GuardedCompletion(std::move(done)), [abandon = std::move(abandon)] {
               Guarded("print abandoned", [&] {
                 if (abandon) abandon();
               });
             });
}

}  // namespace platform::webkit
