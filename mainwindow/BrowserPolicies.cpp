/*
 * Settles the browser's context menu, certificate errors and shortcut keys by changing each
 * event's arguments in place, which the caller then hands back.
 */
#include "mainwindow/BrowserPolicies.h"

#include "settings/Settings.h"

using namespace platform;

namespace {

constexpr unsigned kVirtualKeyP = 0x50;
constexpr unsigned kVirtualKeyF1 = 0x70;
constexpr unsigned kVirtualKeyF12 = 0x7B;

}  // namespace

void ApplyContextMenuPolicy(TCoreWebView2ContextMenuRequestedEventArgs& args) {
  if (RMenuEnabled(Settings().sys) || args.MenuItems == nullptr) return;
  TCoreWebView2ContextMenuItemCollection& items = *args.MenuItems;
  // Removes from the end, so the remaining indexes stay valid; counting index down to 1 keeps the
  // unsigned value from wrapping, and an empty menu skips the loop.
  for (unsigned index = items.Count(); index > 0; --index) items.RemoveValueAtIndex(index - 1);
}

void ApplyCertificateErrorPolicy(TCoreWebView2ServerCertificateErrorDetectedEventArgs& args) {
  args.Action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
}

bool IsSwallowedAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND kind, unsigned virtualKey) {
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN) return false;
  // The range includes both ends: 0x74 (F5) is swallowed, 0x7C is not.
  return virtualKey == kVirtualKeyP ||
         (virtualKey >= kVirtualKeyF1 && virtualKey <= kVirtualKeyF12);
}

void ApplyAcceleratorKeyPolicy(TCoreWebView2AcceleratorKeyPressedEventArgs& args) {
  if (IsSwallowedAcceleratorKey(args.KeyEventKind, args.VirtualKey)) args.Handled = true;
}
