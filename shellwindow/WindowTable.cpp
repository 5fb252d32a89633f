#include "shellwindow/WindowTable.h"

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
  return entries_[static_cast<std::size_t>(number)];
}

void TChildWindowTable::Enter(std::int32_t number, ShellWindow& window) {
  if (!IsChildNumber(number)) return;
  entries_[static_cast<std::size_t>(number)] = &window;
}

void TChildWindowTable::Forget(const ShellWindow& window) {
  const std::int64_t number = window.Number();
  if (!IsChildNumber(number)) return;
  ShellWindow*& entry = entries_[static_cast<std::size_t>(number)];
  if (entry == &window) entry = nullptr;
}

ShellWindow* MainWindow() { return mainWindow; }
void SetMainWindow(ShellWindow* window) { mainWindow = window; }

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
