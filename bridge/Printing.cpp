#include "bridge/Printing.h"

#include <cstdint>
#include <exception>
#include <string>

#include "bridge/PageParams.h"
#include "bridge/SenderCheck.h"
#include "platform/system/Log.h"
#include "platform/toolkit/WindowSystem.h"
#include "shellwindow/LogEpisodes.h"
#include "shellwindow/ShellWindow.h"

using namespace platform;

namespace {

// The browser of a shell window that is still open, or null.
TWVBrowser* BrowserOfLiveWindow(THandle handle) {
  auto* window = dynamic_cast<ShellWindow*>(FindForm(handle));
  return window != nullptr ? &window->Browser() : nullptr;
}

// The print lines of each window, as episodes (see LogEpisodes.h): a page
// printing in a loop, reloading or not, writes a few lines a minute.
void LogPrintLine(THandle window, LogLevel level, const char* event, const std::string& detail) {
  LogEpisodeLine(level, event, std::to_string(window), detail, detail);
}

// One line per print for the support log: the outcome, never the page.
// origin: what asked for a print that went to the log only ("" for "Print").
void LogOutcome(THandle window, COREWEBVIEW2_PRINT_STATUS status, const std::string& origin) {
  const std::string prefix = origin.empty() ? "" : origin + ": ";
  switch (status) {
    case COREWEBVIEW2_PRINT_STATUS_SUCCEEDED:
      LogPrintLine(window, LogLevel::Info, "printed", prefix + "the print system accepted the job");
      break;
    case COREWEBVIEW2_PRINT_STATUS_PRINTER_UNAVAILABLE:
      LogPrintLine(window, LogLevel::Warning, "print-failed",
                   prefix + "no default printer, or it is stopped or refuses jobs");
      break;
    default:
      LogPrintLine(window, LogLevel::Warning, "print-failed",
                   prefix + "the document could not be made or sent");
      break;
  }
}

// The job ends later; the window may have closed meanwhile, so it is looked
// up again by its handle rather than kept, and the answer goes only to the
// document that asked: a page that has gone (navigated, reloaded, recovered)
// must never hear of another page's print.
void AnswerPrinted(THandle window, std::uint64_t document, COREWEBVIEW2_PRINT_STATUS status) {
  LogOutcome(window, status, "");
  TWVBrowser* browser = BrowserOfLiveWindow(window);
  const char* answer =
      status == COREWEBVIEW2_PRINT_STATUS_SUCCEEDED ? kPrintedOkScript : kPrintedFailedScript;
  if (browser == nullptr || !browser->ExecuteScriptInDocument(document, answer)) {
    LogPrintLine(window, LogLevel::Info, "print-answer-dropped", "the page that asked has gone");
  }
}

// Prints window's page with the shell's page settings. The page hears the
// outcome through printed(...), unless origin names what asked instead (a
// page that called window.print() never used the bridge): then only the log.
void StartPrint(ShellWindow& window, bool landscape, const std::string& origin) {
  TWVBrowser& browser = window.Browser();

  TCoreWebView2PrintSettings& settings = browser.PrintSettings();
  settings.MarginTop = 0;
  settings.MarginBottom = 0;
  settings.MarginLeft = 0;
  settings.MarginRight = 0;
  settings.ShouldPrintHeaderAndFooter = false;
  settings.Orientation = landscape ? COREWEBVIEW2_PRINT_ORIENTATION_LANDSCAPE
                                   : COREWEBVIEW2_PRINT_ORIENTATION_PORTRAIT;

  const THandle handle = window.Form().Handle();
  const std::uint64_t document = browser.DocumentId();
  bool started = false;
  try {
    started = browser.Print([handle, document, origin](COREWEBVIEW2_PRINT_STATUS status) {
      if (origin.empty()) {
        AnswerPrinted(handle, document, status);
      } else {
        LogOutcome(handle, status, origin);
      }
    });
  } catch (const std::exception&) {
    started = false;
  }
  // No job: the completion never comes, so the failure is told now.
  if (!started) {
    LogPrintLine(handle, LogLevel::Warning, "print-failed",
                 (origin.empty() ? "" : origin + ": ") + "the browser is not ready");
    if (origin.empty()) browser.ExecuteScript(kPrintedFailedScript);
  }
}

}  // namespace

void PrintPage(const nlohmann::json& params, ShellWindow& window) {
  StartPrint(window, ReadParamInteger(params, "pl") != 0, "");
}

void HandlePrintRequest(const TCoreWebView2PrintRequestedEventArgs& args, ShellWindow& window) {
  const std::string origin = "window.print() in the " + window.LogName();
  // As a page message: a window that is closing, or a page the bridge would
  // not obey, prints nothing.
  if (window.Closing()) return;
  if (args.FromFrame) {
    LogPrintLine(window.Form().Handle(), LogLevel::Warning, "print-refused",
                 "window.print() in a frame of the " + window.LogName() +
                     ": a frame prints nothing, nor the page around it");
    return;
  }
  if (!IsTrustedSender(args.Source)) {
    LogPrintLine(window.Form().Handle(), LogLevel::Warning, "print-refused",
                 origin + ": not the server's page");
    return;
  }
  StartPrint(window, false, origin);
}
