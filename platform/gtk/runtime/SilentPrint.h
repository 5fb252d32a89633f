#pragma once
// Printing a view's page without a dialog to the system's default printer
// (CUPS), with WebView2's print settings.
#include <webkit2/webkit2.h>

#include "platform/browser/BrowserRuntime.h"
#include "platform/browser/WebView2Types.h"

namespace platform::webkit {

struct PaperMm {
  double width = 0;
  double height = 0;
  bool operator==(const PaperMm&) const = default;
};

// The paper the job is laid out on: the system's paper unless the
// settings give one, turned on its side for landscape. (Landscape is a paper
// of swapped width and height in portrait: a landscape GtkPageSetup came out
// blank on a cups-pdf queue, the swapped paper printed right.)
PaperMm PrintedPaper(const TCoreWebView2PrintSettings& settings, PaperMm printerPaper);

// Starts the job; done runs once, later, from the main loop: SUCCEEDED when
// the job was handed to the printer, PRINTER_UNAVAILABLE without a default
// printer, OTHER_ERROR when WebKit reports another failure.
void PrintSilently(WebKitWebView* view, const TCoreWebView2PrintSettings& settings,
                   PrintCompletedHandler done);

}  // namespace platform::webkit
