#include "shellwindow/BrowserPolicies.h"

#include <string>

#include "platform/system/Log.h"
#include "settings/Settings.h"
#include "shellwindow/AnswerLimit.h"
#include "shellwindow/LogEpisodes.h"

using namespace platform;

namespace {

constexpr unsigned kVirtualKeyP = 0x50;
constexpr unsigned kVirtualKeyF1 = 0x70;
constexpr unsigned kVirtualKeyF12 = 0x7B;

}  // namespace

void ApplyContextMenuPolicy(TCoreWebView2ContextMenuRequestedEventArgs& args) {
  if (RMenuEnabled(Settings().sys) || args.MenuItems == nullptr) return;
  TCoreWebView2ContextMenuItemCollection& items = *args.MenuItems;
  // Removing from the end leaves the indexes still to be visited unchanged. Counting from Count()
  // down to 1 and using index - 1 keeps the unsigned index from wrapping below zero.
  for (unsigned index = items.Count(); index > 0; --index) items.RemoveValueAtIndex(index - 1);
}

void ApplyCertificateErrorPolicy(TCoreWebView2ServerCertificateErrorDetectedEventArgs& args) {
  args.Action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
}

bool IsRefusedNavigation(const TCoreWebView2NavigationStartingEventArgs& args) {
  if (args.IsDrop) return true;
  // The scheme, as an address parser reads it: letters, digits, + - . before the first colon.
  const std::string& uri = args.Uri;
  std::size_t start = 0;
  while (start < uri.size() && static_cast<unsigned char>(uri[start]) <= ' ') ++start;
  const std::size_t colon = uri.find(':', start);
  // Without a colon there is no scheme to compare, and the navigation proceeds.
  if (colon == std::string::npos) return false;
  std::string scheme;
  for (std::size_t i = start; i < colon; ++i) {
    const char c = uri[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;  // dropped by address parsers
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return scheme == "file";
}

void ApplyNavigationPolicy(TCoreWebView2NavigationStartingEventArgs& args,
                           const std::string& windowName) {
  if (!IsRefusedNavigation(args)) return;
  args.Cancel = true;
  // Never the address: a file's path, or whatever was dropped. Each drop is
  // a line: only the operator's hand makes one, never a page. A page that
  // sends itself to a file: address in a loop is an episode of the window
  // (LogEpisodes.h).
  if (args.IsDrop) {
    LogEvent(LogLevel::Warning, "navigation-refused", "something dropped onto the page");
    return;
  }
  LogEpisodeLine(LogLevel::Warning, "navigation-refused", windowName, "a file: address",
                 "a file: address");
}

bool IsSwallowedAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND kind, unsigned virtualKey) {
  // Other key events, such as key-up, pass through unhandled. The codes F1 to F12 are consecutive,
  // which the range test below relies on.
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) return false;
  return virtualKey == kVirtualKeyP ||
         (virtualKey >= kVirtualKeyF1 && virtualKey <= kVirtualKeyF12);
}

void ApplyAcceleratorKeyPolicy(TCoreWebView2AcceleratorKeyPressedEventArgs& args) {
  if (IsSwallowedAcceleratorKey(args.KeyEventKind, args.VirtualKey)) args.Handled = true;
}

void LogNavigationFailure(std::string_view window,
                          const platform::TCoreWebView2NavigationCompletedEventArgs& args) {
  std::string detail(window);
  detail += ", status " + std::to_string(static_cast<int>(args.WebErrorStatus));
  // A status code of 0 is left out of the line, so only failures that carry an HTTP status show
  // one.
  if (args.HttpStatusCode != 0) detail += ", HTTP " + std::to_string(args.HttpStatusCode);
  if (args.WebErrorStatus == platform::COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT) {
    // Whole seconds: 30000 ms is written as 30, and any fraction is dropped.
    detail += ", no answer within " + std::to_string(NavigationAnswerLimitMs() / 1000) + " s";
  }
  platform::LogEvent(platform::LogLevel::Warning, "navigation-failed", detail);
}

void PreparePrintSettings(platform::TWVBrowser& browser) {
  platform::TCoreWebView2PrintSettings& settings = browser.PrintSettings();
  settings.HeaderTitle.clear();
  settings.FooterUri.clear();
  settings.ShouldPrintHeaderAndFooter = false;
  // The page height is left alone: a fixed height would cut every printed
  // page into strips of that height.
}
