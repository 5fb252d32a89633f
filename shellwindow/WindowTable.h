#pragma once
// The shell's windows by number: the main window is 1, child windows take
// the next numbers (2..30001), never reused. "Which window does this number
// mean" is answered here and nowhere else, and only here are numbers handed
// out: a window is entered by ShellWindow's constructor and leaves by its
// destructor.
#include <array>
#include <cstdint>

#include "platform/toolkit/Forms.h"

class ShellWindow;

// The last window number handed out; the main window's creation makes it 1.
// Only the table counts it up (a test may set it to stand for a long run).
extern std::int32_t WindowCounter;

inline constexpr std::int32_t kMainWindowNumber = 1;
inline constexpr std::int32_t kFirstChildWindowNumber = 2;
inline constexpr std::int32_t kLastChildWindowNumber = 30001;

// Which number a new window takes: the main window's, or the next child's.
enum class WindowRole { kMain, kChild };

// The open child windows by number (2..30001). A child whose close went
// ahead (ShellWindow::Closing) is no longer reached through its number,
// however it closes, and its entry goes with the window: an entry never
// reaches a closing or destroyed window.
class TChildWindowTable {
 public:
  // The window under number; null when the entry is empty, its window is
  // closing, or number is out of range.
  ShellWindow* operator[](std::int64_t number) const;

 private:
  friend class WindowTable;
  std::array<ShellWindow*, kLastChildWindowNumber + 1> entries_{};
};

extern TChildWindowTable ChildWindows;

// The main window while it lives, else null.
ShellWindow* MainWindow();

// The window a number means: 1 the main window, 2..30001 that child's entry;
// null for an empty entry and any other number.
ShellWindow* WindowByNumber(std::int64_t number);

// Every child number of the run has been handed out: no more child windows.
bool ChildNumbersUsedUp();

// WM_SHOWCHILDMODAL (wParam: a child window number): shows that child modally.
void ShowChildModal(platform::TMessage& msg);

// Entering and leaving, for ShellWindow's constructor and destructor only.
class WindowTable {
  friend class ShellWindow;
  // The number the window takes: 1 for the main window (the count starts
  // again), else the next child number (0 when none is left: not entered).
  static std::int32_t Enter(ShellWindow& window, WindowRole role);
  static void Forget(const ShellWindow& window);
};
