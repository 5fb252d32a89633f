#pragma once
// Key presses on a browser view, seen as WebView2's accelerator keys: which
// presses count as accelerators, their kind and their Windows virtual key.
// Pure: GDK key values in, WebView2 values out.
#include <optional>

#include "platform/browser/WebView2Types.h"

namespace platform::webkit {

struct KeyPress {
  unsigned keyval = 0;     // GDK key value of the press
  char32_t character = 0;  // the character it types (gdk_keyval_to_unicode), 0 for none
  bool ctrl = false;
  bool alt = false;
  bool release = false;         // key up
  unsigned fallbackKeyval = 0;  // the same key on the first keyboard group (Latin letters)
};

struct AcceleratorKey {
  COREWEBVIEW2_KEY_EVENT_KIND kind;
  unsigned virtualKey;
};

// The Windows virtual-key code of a GDK key value; 0 when it has none.
unsigned VirtualKeyOf(unsigned keyval);

// The accelerator event a key press raises, or nothing: a press is an
// accelerator only when Ctrl or Alt is held or it types no character, so
// typing in a field is never offered to the handler.
std::optional<AcceleratorKey> AcceleratorFor(const KeyPress& press);

}  // namespace platform::webkit
