// Which key presses on a browser view are offered as accelerator keys, and
// with which kind and Windows virtual key.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gtk/runtime/KeyMapping.h"

using namespace platform;
using namespace platform::webkit;

namespace {

// Feeds described key presses to AcceleratorFor and compares whether a key is offered and, if so,
// its kind and virtual key. A second test goes through the ranges of VirtualKeyOf directly. Press
// fills in a KeyPress with defaults for what a row does not care about. The kind and virtual key
// of a row count just when it expects an accelerator.
struct KeyCase {
  std::string what;
  KeyPress press;
  bool accelerator;
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  unsigned virtualKey = 0;
};

// The fallback is the key value the same key has on a Latin layout, with 0 for none.
KeyPress Press(unsigned keyval, char32_t character, bool ctrl = false, bool alt = false,
               bool release = false, unsigned fallback = 0) {
  return KeyPress{keyval, character, ctrl, alt, release, fallback};
}

constexpr auto kDown = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
constexpr auto kUp = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
constexpr auto kSystemDown = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
constexpr auto kSystemUp = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;

TEST(AcceleratorKeys, TypingIsNeverOfferedModifiedAndSilentKeysAre) {
  // A printable character without Ctrl or Alt is typing and is not offered. Escape, Enter, Tab,
  // Backspace and Delete carry characters too, but control characters, so they are offered. Alt
  // gives the system kinds, even together with Ctrl, and F10 gives them on its own. Shift does not
  // change the virtual key: "!" still gives 0x31, the key of "1". Keypad 5 keeps its own 0x65. The
  // Cyrillic letter has no virtual key, so with Ctrl it is offered as 0x50 through its fallback p
  // and not at all without one.
  const KeyCase cases[] = {
      {"p typed in a field", Press(GDK_KEY_p, U'p'), false},
      {"P typed with shift", Press(GDK_KEY_P, U'P'), false},
      {"space typed", Press(GDK_KEY_space, U' '), false},
      {"a Chinese character typed", Press(0x1004e2d, U'中'), false},
      {"keypad digit typed", Press(GDK_KEY_KP_5, U'5'), false},
      {"Ctrl+P", Press(GDK_KEY_p, U'p', true), true, kDown, 0x50},
      {"Ctrl+Shift+P", Press(GDK_KEY_P, U'P', true), true, kDown, 0x50},
      {"Ctrl+1", Press(GDK_KEY_1, U'1', true), true, kDown, 0x31},
      {"Ctrl+Shift+1 (!)", Press(GDK_KEY_exclam, U'!', true), true, kDown, 0x31},
      {"Ctrl+space", Press(GDK_KEY_space, U' ', true), true, kDown, 0x20},
      {"Ctrl+keypad 5", Press(GDK_KEY_KP_5, U'5', true), true, kDown, 0x65},
      {"F1", Press(GDK_KEY_F1, 0), true, kDown, 0x70},
      {"F5", Press(GDK_KEY_F5, 0), true, kDown, 0x74},
      {"F12", Press(GDK_KEY_F12, 0), true, kDown, 0x7B},
      {"F5 released", Press(GDK_KEY_F5, 0, false, false, true), true, kUp, 0x74},
      {"F10 is a system key", Press(GDK_KEY_F10, 0), true, kSystemDown, 0x79},
      {"F10 released", Press(GDK_KEY_F10, 0, false, false, true), true, kSystemUp, 0x79},
      {"Alt+O", Press(GDK_KEY_o, U'o', false, true), true, kSystemDown, 0x4F},
      {"Alt+O released", Press(GDK_KEY_o, U'o', false, true, true), true, kSystemUp, 0x4F},
      {"Ctrl+Alt+P", Press(GDK_KEY_p, U'p', true, true), true, kSystemDown, 0x50},
      {"Escape (a control character)", Press(GDK_KEY_Escape, 0x1B), true, kDown, 0x1B},
      {"Enter", Press(GDK_KEY_Return, 0x0D), true, kDown, 0x0D},
      {"keypad Enter", Press(GDK_KEY_KP_Enter, 0x0D), true, kDown, 0x0D},
      {"Tab", Press(GDK_KEY_Tab, 0x09), true, kDown, 0x09},
      {"Backspace", Press(GDK_KEY_BackSpace, 0x08), true, kDown, 0x08},
      {"Delete (character 0x7F)", Press(GDK_KEY_Delete, 0x7F), true, kDown, 0x2E},
      {"Left arrow", Press(GDK_KEY_Left, 0), true, kDown, 0x25},
      {"Down arrow on the keypad", Press(GDK_KEY_KP_Down, 0), true, kDown, 0x28},
      {"Page Down", Press(GDK_KEY_Page_Down, 0), true, kDown, 0x22},
      {"Control itself", Press(GDK_KEY_Control_L, 0), true, kDown, 0x11},
      {"Ctrl+P on a Cyrillic layout (its Latin key)",
       Press(GDK_KEY_Cyrillic_ze, U'з', true, false, false, GDK_KEY_p), true, kDown, 0x50},
      {"Ctrl with a key of no virtual key", Press(GDK_KEY_Cyrillic_ze, U'з', true), false},
      {"a dead key without character", Press(GDK_KEY_dead_acute, 0), false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<AcceleratorKey> key = AcceleratorFor(c.press);
    // Stops the test on a mismatch, so past this line a missing key means that the row expected
    // none.
    ASSERT_EQ(key.has_value(), c.accelerator);
    if (!key) continue;
    EXPECT_EQ(key->kind, c.kind);
    EXPECT_EQ(key->virtualKey, c.virtualKey);
  }
}

TEST(AcceleratorKeys, LettersDigitsAndFunctionKeysCoverTheirWholeRanges) {
  for (unsigned i = 0; i < 26; ++i) {
    // Both cases of a letter share one virtual key, equal to the code of the capital: z and Z give
    // 0x41 + 25 = 0x5A.
    EXPECT_EQ(VirtualKeyOf(GDK_KEY_a + i), 0x41 + i);
    EXPECT_EQ(VirtualKeyOf(GDK_KEY_A + i), 0x41 + i);
  }
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(VirtualKeyOf(GDK_KEY_0 + i), 0x30 + i);
  // GDK numbers these keys in sequence, as Windows does, so F12 is 0x70 + 11 = 0x7B.
  for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(VirtualKeyOf(GDK_KEY_F1 + i), 0x70 + i);
  // 0 is the answer for a key without a virtual key.
  EXPECT_EQ(VirtualKeyOf(GDK_KEY_VoidSymbol), 0u);
}

}  // namespace
