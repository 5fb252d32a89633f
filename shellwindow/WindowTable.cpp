#include "shellwindow/WindowTable.h"

#include "shellwindow/LogEpisodes.h"
#include "shellwindow/ShellWindow.h"

using namespace platform;

std::int32_t WindowCounter = 0;
TChildWindowTable ChildWindows;

namespace {

ShellWindow* mainWindow = nullptr;

bool IsChildNumber(std::int64_t number) {
  return number >= kFirstChildWindowNumber && number <= kLastChildWindowNumber;
}

}  // namespace

ShellWindow* TChildWindowTable::operator[](std::int64_t number) const {
  if (!IsChildNumber(number)) return nullptr;
  ShellWindow* window = entries_[static_cast<std::size_t>(number)];
  return window != nullptr && !window->Closing() ? window : nullptr;
}

std::int32_t WindowTable::Enter(ShellWindow& window, WindowRole role) {
  if (role == WindowRole::kMain) {
    mainWindow = &window;
    WindowCounter = kMainWindowNumber;
    DeskBoxes().Reset();  // the desk's count starts again with the run
    ResetLogEpisodes();
    return kMainWindowNumber;
  }
  if (ChildNumbersUsedUp()) return 0;
  const std::int32_t number = ++WindowCounter;
  ChildWindows.entries_[static_cast<std::size_t>(number)] = &window;
  return number;
}

void WindowTable::Forget(const ShellWindow& window) {
  if (mainWindow == &window) mainWindow = nullptr;
  const std::int64_t number = window.Number();
  if (!IsChildNumber(number)) return;
  ShellWindow*& entry = ChildWindows.entries_[static_cast<std::size_t>(number)];
  // A new main window restarts the count, so this slot may already hold a later child; a window
  // clears only its own entry.
  if (entry == &window) entry = nullptr;
}

ShellWindow* MainWindow() { return mainWindow; }

bool ChildNumbersUsedUp() { return WindowCounter >= kLastChildWindowNumber; }

ShellWindow* WindowByNumber(std::int64_t number) {
  if (number == kMainWindowNumber) return mainWindow;
  return ChildWindows[number];
}

// The table answers null for any number that is not a child's.
void ShowChildModal(TMessage& msg) {
  if (msg.WParam > static_cast<std::uintptr_t>(kLastChildWindowNumber)) return;
  if (ShellWindow* child = ChildWindows[static_cast<std::int64_t>(msg.WParam)]) {
    child->Form().ShowModal();
  }
}
