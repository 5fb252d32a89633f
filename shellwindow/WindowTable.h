#pragma once
// The shell's windows by number: the main window is 1, child windows take
// the next numbers (2..30001), never reused. "Which window does this number
// mean" is answered here and nowhere else.
#include <array>
#include <cstdint>

#include "platform/toolkit/Forms.h"

class ShellWindow;

// The last window number handed out; the main window is 1. Never reused.
extern std::int32_t WindowCounter;

inline constexpr std::int32_t kMainWindowNumber = 1;
inline constexpr std::int32_t kFirstChildWindowNumber = 2;
inline constexpr std::int32_t kLastChildWindowNumber = 30001;

// The open child windows by number (2..30001). An entry is emptied when its
// window closes, however it closes, so an entry never reaches a destroyed window.
class TChildWindowTable {
 public:
  // The window under number; null when the entry is empty or out of range.
  ShellWindow* operator[](std::int64_t number) const;
  void Enter(std::int32_t number, ShellWindow& window);
  // Empties the entry of window's number if it still holds window.
  void Forget(const ShellWindow& window);
  void Clear() { entries_.fill(nullptr); }

 private:
  std::array<ShellWindow*, kLastChildWindowNumber + 1> entries_{};
};

extern TChildWindowTable ChildWindows;

// The main window while it lives (it registers itself), else null.
ShellWindow* MainWindow();
void SetMainWindow(ShellWindow* window);

// The window a number means: 1 the main window, 2..30001 that child's entry;
// null for an empty entry and any other number.
ShellWindow* WindowByNumber(std::int64_t number);

// WM_SHOWCHILDMODAL (wParam: a child window number): shows that child modally.
void ShowChildModal(platform::TMessage& msg);
