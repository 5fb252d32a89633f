#include "bridge/Printing.h"

#include <cstdint>
#include <exception>

#include "bridge/PageParams.h"
#include "platform/system/Log.h"
#include "shellwindow/ShellWindow.h"

using namespace platform;

namespace {

// The browser of a shell window that is still open, or null.
TWVBrowser* BrowserOfLiveWindow(THandle handle) {
  auto* window = dynamic_cast<ShellWindow*>(FindForm(handle));
  return window != nullptr ? &window->Browser() : nullptr;
}

// One line per print for the support log: the outcome, never the page.
void LogOutcome(COREWEBVIEW2_PRINT_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_PRINT_STATUS_SUCCEEDED:
      LogEvent(LogLevel::Info, "printed", "the print system accepted the job");
      break;
    case COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE:
      LogEvent(LogLevel::Warning, "print-failed",
               "no default printer, or it is stopped or refuses jobs");
      break;
    default:
      LogEvent(LogLevel::Warning, "print-failed", "the document could not be made or sent");
      break;
  }
}

// The job ends later; the window may have closed meanwhile, so it is looked
// up again by its handle rather than kept, and the answer goes only to the
// document that asked: a page that has gone (navigated, reloaded, recovered)
// must never hear of another page's print.
void AnswerPrinted(THandle window, std::uint64_t document, COREWEBVIEW2_PRINT_STATUS status) {
  LogOutcome(status);
  TWVBrowser* browser = BrowserOfLiveWindow(window);
  const char* answer =
      status == COREWEBVIEW2_PRINT_STATUS_SUCCEEDED ? kPrintedOkScript : kPrintedFailedScript;
  if (browser == nullptr || !browser->ExecuteScriptInDocument(document, answer)) {
    LogEvent(LogLevel::Info, "print-answer-dropped", "the page that asked has gone");
  }
}

}  // namespace

void PrintPage(const nlohmann::json& params, ShellWindow& window) {
  const std::int32_t landscape = ReadParamInteger(params, "pl");
  TWVBrowser& browser = window.Browser();

  TCoreWebView2PrintSettings& settings = browser.PrintSettings();
  settings.MarginTop = 0;
  settings.MarginBottom = 0;
  settings.MarginLeft = 0;
  settings.MarginRight = 0;
  settings.ShouldPrintHeaderAndFooter = false;
  settings.Orientation = landscape != 0 ? COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE
                                        : COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT;

  const THandle handle = window.Form().Handle();
  const std::uint64_t document = browser.DocumentId();
  bool started = false;
  try {
    started = browser.Print([handle, document](COREWEBVIEW2_PRINT_STATUS status) {
      AnswerPrinted(handle, document, status);
    });
  } catch (const std::exception&) {
    started = false;
  }
  // No job: the completion never comes, so the page hears of the failure now.
  if (!started) {
    LogEvent(LogLevel::Warning, "print-failed", "the browser is not ready");
    browser.ExecuteScript(kPrintedFailedScript);
  }
}
