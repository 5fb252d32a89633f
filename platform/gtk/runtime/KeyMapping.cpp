#include "platform/gtk/runtime/KeyMapping.h"

#include <gdk/gdkkeysyms.h>

namespace platform::webkit {

namespace {

struct KeyRow {
  unsigned keyval;
  unsigned virtualKey;
};

// Keys without a simple range, with their Windows virtual keys.
constexpr KeyRow kKeys[] = {
    {GDK_KEY_BackSpace, 0x08},   {GDK_KEY_Tab, 0x09},          {GDK_KEY_ISO_Left_Tab, 0x09},
    {GDK_KEY_Clear, 0x0C},       {GDK_KEY_Return, 0x0D},       {GDK_KEY_KP_Enter, 0x0D},
    {GDK_KEY_ISO_Enter, 0x0D},   {GDK_KEY_Shift_L, 0x10},      {GDK_KEY_Shift_R, 0x10},
    {GDK_KEY_Control_L, 0x11},   {GDK_KEY_Control_R, 0x11},    {GDK_KEY_Alt_L, 0x12},
    {GDK_KEY_Alt_R, 0x12},       {GDK_KEY_Meta_L, 0x12},       {GDK_KEY_Meta_R, 0x12},
    {GDK_KEY_Pause, 0x13},       {GDK_KEY_Caps_Lock, 0x14},    {GDK_KEY_Escape, 0x1B},
    {GDK_KEY_space, 0x20},       {GDK_KEY_KP_Space, 0x20},     {GDK_KEY_Page_Up, 0x21},
    {GDK_KEY_KP_Page_Up, 0x21},  {GDK_KEY_Page_Down, 0x22},    {GDK_KEY_KP_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},         {GDK_KEY_KP_End, 0x23},       {GDK_KEY_Home, 0x24},
    {GDK_KEY_KP_Home, 0x24},     {GDK_KEY_Left, 0x25},         {GDK_KEY_KP_Left, 0x25},
    {GDK_KEY_Up, 0x26},          {GDK_KEY_KP_Up, 0x26},        {GDK_KEY_Right, 0x27},
    {GDK_KEY_KP_Right, 0x27},    {GDK_KEY_Down, 0x28},         {GDK_KEY_KP_Down, 0x28},
    {GDK_KEY_Select, 0x29},      {GDK_KEY_Print, 0x2C},        {GDK_KEY_Execute, 0x2B},
    {GDK_KEY_Insert, 0x2D},      {GDK_KEY_KP_Insert, 0x2D},    {GDK_KEY_Delete, 0x2E},
    {GDK_KEY_KP_Delete, 0x2E},   {GDK_KEY_Help, 0x2F},         {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},     {GDK_KEY_Menu, 0x5D},         {GDK_KEY_KP_Multiply, 0x6A},
    {GDK_KEY_KP_Add, 0x6B},      {GDK_KEY_KP_Separator, 0x6C}, {GDK_KEY_KP_Subtract, 0x6D},
    {GDK_KEY_KP_Decimal, 0x6E},  {GDK_KEY_KP_Divide, 0x6F},    {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91}, {GDK_KEY_semicolon, 0xBA},    {GDK_KEY_colon, 0xBA},
    {GDK_KEY_equal, 0xBB},       {GDK_KEY_plus, 0xBB},         {GDK_KEY_comma, 0xBC},
    {GDK_KEY_less, 0xBC},        {GDK_KEY_minus, 0xBD},        {GDK_KEY_underscore, 0xBD},
    {GDK_KEY_period, 0xBE},      {GDK_KEY_greater, 0xBE},      {GDK_KEY_slash, 0xBF},
    {GDK_KEY_question, 0xBF},    {GDK_KEY_grave, 0xC0},        {GDK_KEY_asciitilde, 0xC0},
    {GDK_KEY_bracketleft, 0xDB}, {GDK_KEY_braceleft, 0xDB},    {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bar, 0xDC},         {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_braceright, 0xDD},
    {GDK_KEY_apostrophe, 0xDE},  {GDK_KEY_quotedbl, 0xDE},
};

// Shifted digits of a US keyboard, ")!@#$%^&*(" for 0 to 9.
constexpr unsigned kShiftedDigits[] = {GDK_KEY_parenright,  GDK_KEY_exclam,    GDK_KEY_at,
                                       GDK_KEY_numbersign,  GDK_KEY_dollar,    GDK_KEY_percent,
                                       GDK_KEY_asciicircum, GDK_KEY_ampersand, GDK_KEY_asterisk,
                                       GDK_KEY_parenleft};

}  // namespace

unsigned VirtualKeyOf(unsigned keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 0x41 + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 0x41 + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return 0x30 + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + (keyval - GDK_KEY_F1);
  for (unsigned digit = 0; digit < 10; ++digit) {
    if (kShiftedDigits[digit] == keyval) return 0x30 + digit;
  }
  for (const KeyRow& row : kKeys) {
    if (row.keyval == keyval) return row.virtualKey;
  }
  return 0;
}

std::optional<AcceleratorKey> AcceleratorFor(const KeyPress& press) {
  // A control character (Tab, Enter, Escape, Backspace) types nothing visible.
  bool typesCharacter = press.character >= 0x20 && press.character != 0x7F;
  if (!press.ctrl && !press.alt && typesCharacter) return std::nullopt;
  unsigned virtualKey = VirtualKeyOf(press.keyval);
  // Letters of other layouts: the key's Latin meaning, as Windows reports it.
  if (virtualKey == 0 && press.fallbackKeyval != 0) virtualKey = VirtualKeyOf(press.fallbackKeyval);
  if (virtualKey == 0) return std::nullopt;
  // Windows reports F10 and every key pressed with Alt as system keys.
  bool system = press.alt || press.keyval == GDK_KEY_F10;
  COREWEBVIEW2_KEY_EVENT_KIND kind;
  if (press.release) {
    kind = system ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP : COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  } else {
    kind =
        system ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  }
  return AcceleratorKey{kind, virtualKey};
}

}  // namespace platform::webkit
