#pragma once
// Silent printing of a shell window's page.
#include <nlohmann/json.hpp>

#include "platform/browser/WVBrowser.h"

class ShellWindow;

// "Print": prints the page of window on the
// default printer with zero margins, no header or footer, landscape when "pl"
// is not 0. The page is answered with printed("ok") when the printer took the
// job, and with the failure text when the job failed, or could not start.
void PrintPage(const nlohmann::json& params, ShellWindow& window);

// The page called window.print(): its page is printed as "Print" prints it,
// in portrait, as the page stood when it asked; the outcome goes to the
// support log only (the page did not use the bridge and has no printed to
// hear it). Only pages the bridge obeys print; a closing window prints nothing;
// a frame's window.print() prints nothing, and goes to the log once per episode.
void HandlePrintRequest(const platform::TCoreWebView2PrintRequestedEventArgs& args,
                        ShellWindow& window);

// The answers the page's function printed receives.
inline constexpr char kPrintedOkScript[] = "printed(\"ok\")";
inline constexpr char kPrintedFailedScript[] = "printed(\"打印时出现错误，请检查\")";
